#include "core/support/text_utils.h"

#include "core/support/codepage.h"
#include "core/support/containers.h"

#include <limits>

namespace {

constexpr QChar kQuote = u'"';

// Where the value of the first pair named `name` opens and closes (1-based), or
// false. A value never closed holds no closing position and is not a match.
bool FindPair(const QString& text, const QString& name, int& open, int& close) {
  if (name.isEmpty()) return false;
  const QList<int> quotes = QuotePositions(text);
  const QString key = QLatin1Char(' ') + name.toUpper() + QLatin1String(" = ");
  int segmentStart = 1;
  for (qsizetype k = 0; k + 1 < quotes.size(); k += 2) {
    const int o = quotes.at(k);
    const int c = quotes.at(k + 1);
    QString segment = text.mid(segmentStart - 1, o - segmentStart).toUpper();
    segment.replace(QLatin1Char('='), QLatin1String(" = "));
    segment = CollapseBlanks(QLatin1Char(' ') + segment);
    segment.replace(kQuote, QLatin1String("\" "));
    segment = CollapseBlanks(QLatin1Char(' ') + segment);
    if (segment.endsWith(key)) {
      open = o;
      close = c;
      return true;
    }
    segmentStart = c + 1;
  }
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

QList<int> QuotePositions(const QString& text) {
  QList<int> positions;
  bool equals = false, open = false, skip = false;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (skip) {
      skip = false;
      continue;
    }
    const QChar c = text.at(i);
    if (c == u'=') equals = true;
    if (!equals || c != kQuote) continue;
    if (!open) {
      positions.append(int(i + 1));
      open = true;
    } else if (i + 1 < n && text.at(i + 1) == kQuote) {
      skip = true;
    } else {
      positions.append(int(i + 1));
      open = false;
      equals = false;
    }
  }
  return positions;
}

QString GetQuotedValue(const QString& text, const QString& name) {
  int o = 0, c = 0;
  if (!FindPair(text, name, o, c)) return QString();
  QString value = text.mid(o, c - o - 1);
  value.replace(QLatin1String("\"\""), QLatin1String("\""));
  return value;
}

QString SetQuotedValue(const QString& text, const QString& name, const QString& value) {
  QString quoted = value;
  quoted.replace(kQuote, QLatin1String("\"\""));
  quoted = kQuote + quoted + kQuote;
  int o = 0, c = 0;
  if (FindPair(text, name, o, c)) return text.left(o - 1) + quoted + text.mid(c);
  return text + QLatin1Char(' ') + name + QLatin1Char('=') + quoted;
}

TNumberedValue ReadNumberedValue(const QByteArray& s, int start) {
  TNumberedValue result;
  const qsizetype len = s.size();
  if (start < 1 || start > len) return result;
  // Digits.
  qsizetype pos = start;  // 1-based
  qsizetype p = start;
  while (p <= len && IsDigit(s.at(p - 1))) ++p;
  if (p <= len) {
    if (p > start && p - start <= 9) result.Number = s.mid(start - 1, p - start).toInt();
    else if (p > start) {
      bool ok = false;
      const qint64 n = s.mid(start - 1, p - start).toLongLong(&ok);
      result.Number = (ok && n <= std::numeric_limits<int>::max()) ? int(n) : -1;
    }
    pos = p;
  }
  // Equals sign.
  qsizetype q = pos;
  while (q <= len && IsBlankByte(s.at(q - 1))) ++q;
  if (q <= len) {
    if (s.at(q - 1) != '=') return result;
    pos = q;
  }
  // Value.
  q = pos + 1;
  while (q <= len && IsBlankByte(s.at(q - 1))) ++q;
  if (q > len) return result;
  // The value is cut to kNumberedValueLimit bytes: the number and date readers look at
  // no more, and a scan to the end of the value at every letter of a long line would
  // make reading that line quadratic in its length.
  if (s.at(q - 1) == '"') {
    // Searching for the closing quote stays linear over a whole line: the stretches
    // between one quote and the next do not overlap.
    const qsizetype close = s.indexOf('"', q);  // 0-based search from the next byte
    if (close >= 0) result.Value = s.mid(q, qMin(close - q, kNumberedValueLimit));
  } else {
    const qsizetype last = qMin(len + 1, q + kNumberedValueLimit);
    qsizetype e = q;
    while (e < last && !IsBlankByte(s.at(e - 1))) ++e;
    result.Value = s.mid(q - 1, e - q);
  }
  return result;
}

int PosFrom(const QString& sub, const QString& text, int start) {
  if (sub.isEmpty()) return 0;
  if (start < 1) start = 1;
  if (start > text.size()) return 0;
  return int(text.indexOf(sub, start - 1, Qt::CaseSensitive) + 1);
}

int BytePosIgnoreCase(const QByteArray& sub, const QByteArray& text) {
  if (sub.isEmpty() || sub.size() > text.size()) return 0;
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
  const qsizetype last = text.size() - sub.size();
  const char first = fold(sub.at(0));
  for (qsizetype i = 0; i <= last; ++i) {
    if (fold(text.at(i)) != first) continue;
    qsizetype j = 1;
    while (j < sub.size() && fold(text.at(i + j)) == fold(sub.at(j))) ++j;
    if (j == sub.size()) return int(i + 1);
  }
  return 0;
}

// Qt answers false for an empty but not null prefix of a null text; an empty prefix
// or suffix is true of every text here.
bool StartsWith(const QString& prefix, const QString& s) {
  return prefix.isEmpty() || s.startsWith(prefix, Qt::CaseSensitive);
}

bool EndsWith(const QString& suffix, const QString& s) {
  return suffix.isEmpty() || s.endsWith(suffix, Qt::CaseSensitive);
}

QString ReplaceAll(const QString& text, const QString& find, const QString& repl) {
  if (find.isEmpty()) return text;
  TWideString out(int(text.size()));
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf(find, from, Qt::CaseSensitive);
    if (at < 0) break;
    out.Append(text.mid(from, at - from));
    out.Append(repl);
    from = at + find.size();
  }
  out.Append(text.mid(from));
  return out.GetText();
}

QString ReplaceSpans(const QString& text, const QString& startMark, const QString& endMark,
                     const QString& repl) {
  if (endMark.isEmpty()) return ReplaceAll(text, startMark, repl);
  if (startMark.isEmpty()) return text;
  TWideString out(int(text.size()));
  qsizetype from = 0;
  for (;;) {
    const qsizetype s = text.indexOf(startMark, from, Qt::CaseSensitive);
    if (s < 0) break;
    const qsizetype e = text.indexOf(endMark, s + startMark.size(), Qt::CaseSensitive);
    if (e < 0) break;
    out.Append(text.mid(from, s - from));
    out.Append(repl);
    from = e + endMark.size();
  }
  out.Append(text.mid(from));
  return out.GetText();
}

QString CollapseBlanks(const QString& text) {
  TWideString out(int(text.size()));
  bool lastSpace = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text.at(i);
    if (c.unicode() < 32) c = u' ';
    const bool space = c == u' ';
    if (i > 0 && space && lastSpace) continue;
    out.Append(c);
    lastSpace = space;
  }
  return out.GetText();
}

QStringList SplitText(const QString& text, QChar sep) {
  QStringList pieces;
  if (text.isEmpty()) return pieces;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf(sep, from);
    if (at < 0) {
      pieces.append(text.mid(from));
      break;
    }
    if (at > from) pieces.append(text.mid(from, at - from));
    from = at + 1;
  }
  return pieces;
}

QString PadLeft(const QString& text, int width, char padChar) {
  if (text.size() >= width) return text;
  return QString(width - text.size(), FromCp1251(padChar)) + text;
}

QString IntToText(qint64 value) { return QString::number(value); }
