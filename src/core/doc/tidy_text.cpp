#include "core/doc/tidy_text.h"

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

const QStringView kLineBreak = u"\r\n";

}  // namespace

QString TrimLeftBlanks(const QString& s) {
  qsizetype start = 0;
  while (start < s.size() && IsBlank(s[start])) ++start;
  return start == 0 ? s : s.mid(start);
}

QString TrimRightBlanks(const QString& s) {
  qsizetype end = s.size();
  while (end > 0 && IsBlank(s[end - 1])) --end;
  return end == s.size() ? s : s.left(end);
}

QString TrimLineStarts(const QString& s) {
  const QStringView view(s);
  qsizetype brk = view.indexOf(kLineBreak);
  if (brk < 0) return s;
  QString out;
  out.reserve(s.size());
  qsizetype from = 0;
  while (brk >= 0) {
    out.append(view.sliced(from, brk + 2 - from));
    from = brk + 2;
    while (from < view.size() && IsBlank(view[from])) ++from;
    brk = view.indexOf(kLineBreak, from);
  }
  out.append(view.sliced(from));
  return out;
}

QString TrimLineEnds(const QString& s) {
  const QStringView view(s);
  qsizetype brk = view.indexOf(kLineBreak);
  if (brk < 0) return s;
  QString out;
  out.reserve(s.size());
  qsizetype from = 0;
  while (brk >= 0) {
    qsizetype end = brk;
    while (end > from && IsBlank(view[end - 1])) --end;
    out.append(view.sliced(from, end - from)).append(kLineBreak);
    from = brk + 2;
    brk = view.indexOf(kLineBreak, from);
  }
  out.append(view.sliced(from));
  return out;
}
