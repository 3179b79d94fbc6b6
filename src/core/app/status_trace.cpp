#include "core/app/status_trace.h"

#include "core/support/terminal_text.h"

namespace {

// C0, DEL and the C1 controls (U+0080..U+009F): U+009B is a terminal's one-character
// CSI, as much an escape as ESC [ when the trace reaches a terminal in UTF-8.
bool IsBlankOrControl(QChar c) { return c == QLatin1Char(' ') || IsControlChar(c); }

}  // namespace

QString TStatusTrace::Clean(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && IsBlankOrControl(text[first])) ++first;
  while (last > first && IsBlankOrControl(text[last - 1])) --last;
  QString clean = text.mid(first, last - first);
  for (QChar& c : clean) {
    if (IsBlankOrControl(c)) c = QLatin1Char(' ');
  }
  return clean;
}

QString TStatusTrace::Entry(const QString& text) {
  QString entry = Clean(text);
  entry.replace(QLatin1Char(' '), QLatin1Char('_'));
  return entry;
}

QString TStatusTrace::Add(const QString& text) {
  const QString entry = Entry(text);
  std::lock_guard<std::mutex> hold(lock_);
  trace_ = (entry + QLatin1Char(' ') + trace_).left(kMaxLength);
  return trace_;
}

QString TStatusTrace::Text() const {
  std::lock_guard<std::mutex> hold(lock_);
  return trace_;
}
