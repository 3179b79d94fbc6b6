#include "core/history/data_line.h"

#include <cstring>

#include "core/support/text_forms.h"

// The reader walks the line once, byte by byte. At each channel letter it reads the
// number and the value that follow (digits, blanks, "=", blanks, a quoted or a bare
// value) and stores the value in the record. The common forms the program writes
// itself ("21.5", "1", "2024-05-01_13:45") are converted here without any allocation;
// every other form goes to the general readers of text_forms.h, so both give the same
// result for every text.
//
// Work per line stays linear in its length, whatever it holds: a value is never
// looked at beyond the 255 bytes the number and date readers take, and the question
// whether a quoted value is closed at all is answered from the position of the last
// quote of the line.

namespace {

// Readers of numbers and dates look at no more than this many bytes of a text.
constexpr qsizetype kReaderLimit = 255;

inline bool IsBlank(unsigned char c) { return c <= 32; }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

struct TSpan {
  const char* Data = nullptr;
  qsizetype Size = 0;
};

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// "-"? digits ("." digits)?, at most 15 digits in all. The mantissa is then below
// 2^53 and the divisor an exact power of ten, so one division gives the correctly
// rounded double, the same value any exact decimal reader gives.
bool FastFloat(TSpan v, double& result) {
  if (v.Size == 0 || v.Size > 17) return false;
  qsizetype i = 0;
  const bool negative = v.Data[0] == '-';
  if (negative) i = 1;
  qint64 mantissa = 0;
  int digits = 0;
  int decimals = 0;
  bool point = false;
  bool digitBeforePoint = false;
  for (; i < v.Size; ++i) {
    const unsigned char c = static_cast<unsigned char>(v.Data[i]);
    if (IsDigit(c)) {
      mantissa = mantissa * 10 + (c - '0');
      ++digits;
      if (point)
        ++decimals;
      else
        digitBeforePoint = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digitBeforePoint || (point && decimals == 0) || digits > 15) return false;
  const double magnitude = double(mantissa) / kPow10[decimals];
  result = negative ? -magnitude : magnitude;
  return true;
}

double ReadFloat(TSpan v) {
  double result = 0;
  if (FastFloat(v, result)) return result;
  return TextToFloat(QByteArray(v.Data, v.Size), 0.0);
}

// A whole number; -1 when the text does not read as one in 0..255.
int ReadByteValue(TSpan v) {
  if (v.Size >= 1 && v.Size <= 3) {
    int n = 0;
    bool plain = true;
    for (qsizetype i = 0; i < v.Size && plain; ++i) {
      const unsigned char c = static_cast<unsigned char>(v.Data[i]);
      plain = IsDigit(c);
      n = n * 10 + (c - '0');
    }
    if (plain) return n <= 255 ? n : -1;
  }
  const qint64 n = TextToInt(QByteArray(v.Data, v.Size), 0);
  return n >= 0 && n <= 255 ? int(n) : -1;
}

inline int TwoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// "yyyy-mm-dd_hh:nn", the form the program writes, read directly; anything else by
// the general date reader. Unreadable gives 0.
TDateTime ReadTime(TSpan v) {
  if (v.Size == 0) return 0;
  if (v.Size == 16) {
    const char* p = v.Data;
    static constexpr char kShape[] = "dddd-dd-dd_dd:dd";
    bool shaped = true;
    for (int i = 0; i < 16 && shaped; ++i) {
      const unsigned char c = static_cast<unsigned char>(p[i]);
      shaped = kShape[i] == 'd' ? IsDigit(c) : c == static_cast<unsigned char>(kShape[i]);
    }
    if (shaped) {
      const int year = TwoDigits(p) * 100 + TwoDigits(p + 2);
      TDateTime t = 0;
      if (TryEncodeDateTime(year, TwoDigits(p + 5), TwoDigits(p + 8), TwoDigits(p + 11),
                            TwoDigits(p + 14), 0, 0, t))
        return t;
    }
  }
  return TextToDateTime(QByteArray(v.Data, v.Size), 0.0);
}

// The number and value that follow a channel letter, read from `start` (0-based).
// Number is -1 when there are no digits, when they do not form a 32-bit integer, or
// when they run to the end of the line. The value is cut to kReaderLimit bytes.
struct TField {
  int Number = -1;
  TSpan Value;
};

TField ReadField(const char* s, qsizetype n, qsizetype start, qsizetype lastQuote) {
  TField f;
  qsizetype p = start;
  qint64 number = 0;
  while (p < n && IsDigit(static_cast<unsigned char>(s[p]))) {
    if (number <= 0x7fffffff) number = number * 10 + (s[p] - '0');
    ++p;
  }
  qsizetype current = start;
  if (p < n) {
    if (p > start && number <= 0x7fffffff) f.Number = int(number);
    current = p;
  }
  // The equals sign, after blanks. When the line ends first, the position stays.
  qsizetype k = current;
  while (k < n && IsBlank(static_cast<unsigned char>(s[k]))) ++k;
  if (k < n) {
    if (s[k] != '=') return f;
    current = k;
  }
  qsizetype m = current + 1;
  while (m < n && IsBlank(static_cast<unsigned char>(s[m]))) ++m;
  if (m >= n) return f;
  if (s[m] == '"') {
    if (lastQuote <= m) return f;  // never closed: no value
    const qsizetype from = m + 1;
    const qsizetype limit = qMin(n, from + kReaderLimit);
    qsizetype q = from;
    while (q < limit && s[q] != '"') ++q;
    f.Value = {s + from, q - from};
  } else {
    const qsizetype limit = qMin(n, m + kReaderLimit);
    qsizetype q = m;
    while (q < limit && !IsBlank(static_cast<unsigned char>(s[q]))) ++q;
    f.Value = {s + m, q - m};
  }
  return f;
}

// Letters that start a field: t (time), T, A, O, P.
struct TLetterTable {
  bool IsLetter[256] = {};
  constexpr TLetterTable() {
    IsLetter[static_cast<unsigned char>('t')] = true;
    IsLetter[static_cast<unsigned char>('T')] = true;
    IsLetter[static_cast<unsigned char>('A')] = true;
    IsLetter[static_cast<unsigned char>('O')] = true;
    IsLetter[static_cast<unsigned char>('P')] = true;
  }
};
constexpr TLetterTable kLetters;

qsizetype LastQuote(const char* s, qsizetype n) {
  for (qsizetype i = n - 1; i >= 0; --i)
    if (s[i] == '"') return i;
  return -1;
}

}  // namespace

TDataLine::TDataLine(const char* s, qsizetype n) {
  if (n <= 0) return;
  const qsizetype lastQuote = LastQuote(s, n);

  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char letter = static_cast<unsigned char>(s[i]);
    if (!kLetters.IsLetter[letter]) continue;
    const TField f = ReadField(s, n, i + 1, lastQuote);
    const int k = f.Number;
    switch (letter) {
      case 't':
        Time = ReadTime(f.Value);
        break;
      case 'T':
        if (k >= 1 && k <= kTempCount) Temp[k] = ReadFloat(f.Value);
        break;
      case 'A':
        if (k >= 1 && k <= kAnalogCount) Analog[k] = ReadFloat(f.Value);
        break;
      case 'O':
        if (k >= 1 && k <= kOutputCount) {
          const int v = ReadByteValue(f.Value);
          if (v >= 0) Output[k] = quint8(v);
        }
        break;
      case 'P':
        if (k >= 1 && k <= kProgCount) {
          const int v = ReadByteValue(f.Value);
          if (v >= 0) Prog[k] = quint8(v);
        }
        break;
    }
  }
}

TDateTime ReadLineTime(const char* s, qsizetype n) {
  if (n <= 0) return 0;
  const qsizetype lastQuote = LastQuote(s, n);
  TDateTime time = 0;
  // Every 't' is read as the record's reader reads it, the later one winning; the other
  // letters never touch the time.
  const char* end = s + n;
  for (const char* p = s; p < end;) {
    const void* found = std::memchr(p, 't', size_t(end - p));
    if (!found) break;
    const qsizetype i = static_cast<const char*>(found) - s;
    time = ReadTime(ReadField(s, n, i + 1, lastQuote).Value);
    p = s + i + 1;
  }
  return time;
}
