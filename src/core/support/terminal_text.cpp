#include "core/support/terminal_text.h"

QString TerminalLine(const QString& text) {
  QString line;
  line.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      line += QLatin1String(" / ");
    } else {
      line += IsControlChar(c) ? QChar(QLatin1Char(' ')) : c;
    }
  }
  return line;
}
