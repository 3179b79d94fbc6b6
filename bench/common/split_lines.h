#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <cstring>

// The floor the history's load is measured against: the bytes split at CR LF, CR and
// LF into one text per line, nothing parsed. The number of lines.
inline qsizetype SplitLines(const QByteArray& bytes) {
  QByteArrayList lines;
  const char* p = bytes.constData();
  const char* end = p + bytes.size();
  const char* lf = nullptr;
  while (p < end) {
    if (!lf || lf < p) {
      const void* f = std::memchr(p, '\n', size_t(end - p));
      lf = f ? static_cast<const char*>(f) : end;
    }
    const void* cr = std::memchr(p, '\r', size_t(lf - p));
    const char* brk = cr ? static_cast<const char*>(cr) : lf;
    lines.append(QByteArray(p, brk - p));
    p = brk + 1;
    if (brk < end && *brk == '\r' && p < end && *p == '\n') ++p;
  }
  return lines.size();
}
