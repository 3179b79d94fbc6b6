#include "platform/terminal/console_view.h"

#include <QDateTime>

#include "core/support/terminal_text.h"

#include <cstdio>
#include <mutex>

void WriteConsoleLine(const QString& text) {
  static std::mutex lock;
  const QByteArray line = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) +
                           TerminalLine(text) + QLatin1Char('\n'))
                              .toUtf8();
  std::lock_guard<std::mutex> hold(lock);
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  std::fflush(stderr);
}

void TConsoleView::TraceAdded(const QString& text, const QString&) {
  // "." marks a queued transfer in the status bar's trace; its result follows as a line
  // of its own, so on a terminal the mark would only repeat itself every second.
  if (!text.isEmpty() && text != QLatin1String(".")) WriteConsoleLine(QStringLiteral("trace: ") + text);
}

void TConsoleView::ShowData(const QString& data, const QString&) {
  QString first = data.section(QLatin1Char('\r'), 0, 0).section(QLatin1Char('\n'), 0, 0);
  const QString port = first.section(QLatin1Char(' '), 0, 0);
  const QString controller = port.isEmpty() ? QStringLiteral("none") : first.simplified();
  if (shown_ && controller == lastController_) return;
  shown_ = true;
  lastController_ = controller;
  WriteConsoleLine(QStringLiteral("controller: ") + controller);
}
