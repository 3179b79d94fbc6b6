#include "core/controller/points.h"

#include <QStringBuilder>
#include <algorithm>
#include <cmath>

#include "core/support/wait_span.h"
#include "core/serial/comm_port.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"

namespace {

const QString kNoData = QStringLiteral("NoData");
// Longest single block in the pump while a reply is awaited; the port's worker wakes
// the pump when bytes arrive, so this only bounds how late a lost wake-up is seen.
constexpr int kLongestBlockMs = 20;

bool Listed(const TPoint& point) {
  return !point.DisplayName.isEmpty() || point.Value == QLatin1String("1");
}

QString EscapeHtml(const QString& text) { return text.toHtmlEscaped(); }

// Milliseconds from now until `then`, rounded up, at least 1.
int MillisecondsUntil(TDateTime now, TDateTime then) {
  const double ms = std::ceil((then - now) * 86400000.0);
  return int(std::clamp(ms, 1.0, 86400000.0));
}

}  // namespace

TPoints::TPoints(char requestLetter, TDecoder decoder, int count, const QString& suffix,
                 QChar letter)
    : RequestLetter(requestLetter), Decoder(std::move(decoder)) {
  for (int i = 1; i <= count; ++i) {
    auto* point = new TPoint;
    point->Letter = letter;
    point->Number = quint8(i);
    point->Suffix = suffix;
    Add(point);
  }
}

QString TPoints::RenderHtml() const {
  QString html;
  for (int i = 0; i < Count(); ++i) {
    const TPoint& point = *Item(i);
    if (!Listed(point)) continue;
    const bool ownColor = point.Color != -1;
    html += QStringLiteral("\r\n<br />") % point.Identifier() %
            QStringLiteral("<span style=\"color:") % ColorToHtml(ownColor ? point.Color : 0) %
            (ownColor ? QStringLiteral(";font-weight:bold;\">") : QStringLiteral(";\">"));
    if (point.Value != kNoData)
      html += QStringLiteral(" = ") % EscapeHtml(point.Value) % QLatin1Char(' ') %
              EscapeHtml(point.Suffix);
    html += QStringLiteral(" | ") % EscapeHtml(point.DisplayName) % QStringLiteral(" </span>");
  }
  return html;
}

QString TPoints::RenderText() const {
  // The HTML listing with each of its tags (<br />, <span ...>, </span>) as one blank.
  QString text;
  for (int i = 0; i < Count(); ++i) {
    const TPoint& point = *Item(i);
    if (!Listed(point)) continue;
    text += QStringLiteral("\r\n ") % point.Identifier() % QLatin1Char(' ');
    if (point.Value != kNoData) text += QStringLiteral(" = ") % point.Value % QLatin1Char(' ') % point.Suffix;
    text += QStringLiteral(" | ") % point.DisplayName % QStringLiteral("  ");
  }
  return text;
}

QString TPoints::RenderAttributes() const {
  QString attributes;
  for (int i = 0; i < Count(); ++i) {
    const TPoint& point = *Item(i);
    // A value never read (empty) is no reading either.
    if (point.Value.isEmpty() || point.Value == kNoData || point.Value == QLatin1String("0") ||
        point.Value == QLatin1String("0.0"))
      continue;
    // A doubled quote is the only escape the pair reader knows; decoded values never
    // hold one, but a value must not be able to end its attribute early.
    QString value = point.Value;
    value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    attributes += QLatin1Char(' ') % point.Identifier() % QStringLiteral("=\"") % value %
                  QLatin1Char('"');
  }
  return attributes;
}

bool TPoints::Poll(TCommPort& port, TDateTime timeout, int quietMs, const std::function<bool()>& stop) {
  port.TakeReceived();
  port.Send(QByteArray(1, RequestLetter), ReplyLength);
  TWaitSpan span;  // from the moment the request is handed to the port
  const TDateTime quiet = quietMs * kOneSecond / 1000.0;
  const TDateTime longestBlock = kLongestBlockMs * kOneSecond / 1000.0;
  QByteArray reply;
  TDateTime lastByteAt = 0;
  bool offered = true;  // nothing new since the decoder last saw the reply
  for (;;) {
    const QByteArray piece = port.TakeReceived();
    const TDateTime now = span.Passed();
    if (!piece.isEmpty()) {
      reply += piece;
      lastByteAt = now;
      offered = false;
    }
    // At the deadline what has come is offered once more without waiting for the
    // quiet time, so a reply that was complete within the timeout is not lost.
    if (!offered && (now - lastByteAt >= quiet || now >= timeout)) {
      offered = true;
      if (Decoder(reply)) return true;
    }
    if (now >= timeout || (stop && stop())) return false;
    // Wait for the next bytes (the port's worker wakes the pump), for the quiet time to
    // pass, or for the deadline, whichever comes first; the bound keeps the loop going
    // even if a wake-up is missed.
    TDateTime until = std::min(timeout, now + longestBlock);
    if (!offered) until = std::min(until, lastByteAt + quiet);
    Pump().ProcessEvents(MillisecondsUntil(now, until));
  }
}
