#include "core/alerts/alert_message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>
#include <cmath>

#include "core/support/text_forms.h"

namespace {

// One line of text: every control character a blank, the ends trimmed.
QString Line(const QString& text) {
  QString line = text;
  for (QChar& c : line)
    if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char(' ');
  return line.trimmed();
}

QString WithUnit(const QString& value, const QString& unit) {
  return unit.isEmpty() || value.isEmpty() ? value : value + QLatin1Char(' ') + unit;
}

QJsonValue NumberOrText(const QString& text) {
  if (text.isEmpty()) return QJsonValue(QJsonValue::Null);
  const double v = TextToFloat(text, std::nan(""));
  if (std::isfinite(v)) return v;
  return Line(text);
}

QString StateLine(const TAlertMessage& m) {
  const QString at = AlertTimeText(m.Event.At);
  switch (m.Event.State) {
    case TAlertState::Raised: return QStringLiteral("raised at ") + at;
    case TAlertState::Reminder: return QStringLiteral("still raised at ") + at;
    case TAlertState::Cleared: return QStringLiteral("cleared at ") + at;
    case TAlertState::Test: return QStringLiteral("test message sent at ") + at;
  }
  return QString();
}

}  // namespace

QString NewAlertMessageUid() {
  quint64 bits[2];
  QRandomGenerator::system()->fillRange(bits);
  return QStringLiteral("%1%2").arg(bits[0], 16, 16, QLatin1Char('0')).arg(bits[1], 16, 16, QLatin1Char('0'));
}

bool IsAlertMessageUid(const QString& uid) {
  if (uid.size() != 32) return false;
  for (const QChar c : uid)
    if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(c >= QLatin1Char('a') && c <= QLatin1Char('f'))) return false;
  return true;
}

QString AlertTimeText(TDateTime value) { return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn"), value); }

QString AlertIsoTime(TDateTime value) {
  const QDateTime local = ToQDateTime(value);
  if (!local.isValid()) return QString();
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QString AlertHouse(const TAlertMessage& m) {
  const QString house = Line(m.House);
  return house.isEmpty() ? QStringLiteral("Tarnhof") : house;
}

QString AlertSubject(const TAlertMessage& m) {
  if (m.Event.State == TAlertState::Test) return AlertHouse(m) + QStringLiteral(": test message");
  return AlertHouse(m) + QStringLiteral(": ") + Line(m.Event.Alert) + QStringLiteral(": ") +
         AlertStateName(m.Event.State);
}

QString AlertBody(const TAlertMessage& m) {
  const TAlertEvent& e = m.Event;
  QStringList lines;
  lines << QStringLiteral("House: ") + AlertHouse(m);
  if (e.State == TAlertState::Test)
    lines << QStringLiteral("Alert: none; alerts of this house reach you this way");
  else
    lines << QStringLiteral("Alert: ") + Line(e.Alert);
  lines << QStringLiteral("State: ") + StateLine(m);
  const QString value = WithUnit(Line(e.Value), e.Unit), limit = WithUnit(Line(e.Limit), e.Unit);
  if (!value.isEmpty() && !limit.isEmpty())
    lines << QStringLiteral("Value: ") + value + QStringLiteral(", limit ") + limit;
  else if (!limit.isEmpty())
    lines << QStringLiteral("Limit: ") + limit;
  if (e.Since > 0 && e.State != TAlertState::Test) lines << QStringLiteral("Since: ") + AlertTimeText(e.Since);
  const QString page = Line(m.PageUrl);
  if (!page.isEmpty()) lines << QStringLiteral("Page: ") + page;
  return lines.join(QLatin1Char('\n'));
}

QByteArray AlertJson(const TAlertMessage& m) {
  const TAlertEvent& e = m.Event;
  QJsonObject o;
  o.insert(QStringLiteral("id"), m.Uid);
  o.insert(QStringLiteral("house"), AlertHouse(m));
  o.insert(QStringLiteral("alert"), e.State == TAlertState::Test ? QString() : Line(e.Alert));
  o.insert(QStringLiteral("state"), AlertStateName(e.State));
  o.insert(QStringLiteral("value"), NumberOrText(e.Value));
  o.insert(QStringLiteral("limit"), NumberOrText(e.Limit));
  o.insert(QStringLiteral("unit"), Line(e.Unit));
  o.insert(QStringLiteral("since"), e.Since > 0 ? QJsonValue(AlertIsoTime(e.Since)) : QJsonValue(QJsonValue::Null));
  o.insert(QStringLiteral("at"), AlertIsoTime(e.At));
  if (!m.PageUrl.isEmpty()) o.insert(QStringLiteral("page"), Line(m.PageUrl));
  o.insert(QStringLiteral("title"), AlertSubject(m));
  o.insert(QStringLiteral("message"), AlertBody(m));
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
