#include "core/support/text_forms.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>

#include "core/support/assertion.h"
#include "core/support/codepage.h"
#include "core/support/runtime.h"
#include "core/support/text_utils.h"
#include "core/support/wait_span.h"

namespace {

constexpr qsizetype kReadLimit = 255;
constexpr qint64 kMsPerDay = 86400000;
// Day numbers of 0001-01-01 and 9999-12-31.
constexpr qint64 kFirstDay = -693593;
constexpr qint64 kLastDay = 2958465;

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
constexpr qint64 DaysFromCivil(qint64 y, int m, int d) {
  y -= m <= 2;
  const qint64 era = (y >= 0 ? y : y - 399) / 400;
  const qint64 yoe = y - era * 400;
  const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(qint64 z, int& year, int& month, int& day) {
  z += 719468;
  const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
  const qint64 doe = z - era * 146097;
  const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const qint64 mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2));
}

// Day 0 of the date-time unit, 1899-12-30, counted from 1970-01-01.
constexpr qint64 kEpochShift = -DaysFromCivil(1899, 12, 30);

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The day number and the milliseconds into that day of a date-time, rounded to the
// millisecond; false when the value is not finite or outside years 1..9999.
bool SplitDateTime(TDateTime value, qint64& day, qint64& ms) {
  if (!std::isfinite(value) || value < double(kFirstDay - 1) || value > double(kLastDay + 1))
    return false;
  if (value >= 0) {
    const qint64 total = std::llround(value * double(kMsPerDay));
    day = total / kMsPerDay;
    ms = total % kMsPerDay;
  } else {
    day = qint64(std::trunc(value));
    ms = std::llround((double(day) - value) * double(kMsPerDay));
    if (ms >= kMsPerDay) {
      ms -= kMsPerDay;
      --day;
    }
  }
  return day >= kFirstDay && day <= kLastDay;
}

// Reads the digits at pos (at most 4); false when there are none or more than 4.
bool ScanNumber(const QByteArray& t, qsizetype& pos, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (pos < t.size() && t.at(pos) >= '0' && t.at(pos) <= '9') {
    if (++digits > 4) return false;
    value = value * 10 + (t.at(pos) - '0');
    ++pos;
  }
  return digits > 0;
}

bool ScanChar(const QByteArray& t, qsizetype& pos, char c) {
  if (pos < t.size() && t.at(pos) == c) {
    ++pos;
    return true;
  }
  return false;
}

void SkipBlanks(const QByteArray& t, qsizetype& pos) {
  while (pos < t.size() && IsBlank(t.at(pos))) ++pos;
}

enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

bool ScanDate(const QByteArray& t, qsizetype& pos, DateOrder order, char sep, int& y, int& m, int& d) {
  int n[3], digits[3];
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && !ScanChar(t, pos, sep)) return false;
    if (!ScanNumber(t, pos, n[i], digits[i])) return false;
  }
  int yearDigits = 0;
  switch (order) {
    case DateOrder::DayMonthYear: d = n[0], m = n[1], y = n[2], yearDigits = digits[2]; break;
    case DateOrder::MonthDayYear: m = n[0], d = n[1], y = n[2], yearDigits = digits[2]; break;
    case DateOrder::YearMonthDay: y = n[0], m = n[1], d = n[2], yearDigits = digits[0]; break;
  }
  if (yearDigits <= 2) {
    // Within 50 years of the current year.
    const int base = DecodeDateTime(Clock().Now()).Year - 50;
    y += base / 100 * 100;
    if (y < base) y += 100;
  }
  return true;
}

bool ScanTime(const QByteArray& t, qsizetype& pos, int& h, int& n, int& s) {
  int digits = 0;
  s = 0;
  if (!ScanNumber(t, pos, h, digits) || !ScanChar(t, pos, ':') || !ScanNumber(t, pos, n, digits))
    return false;
  if (ScanChar(t, pos, ':') && !ScanNumber(t, pos, s, digits)) return false;
  return true;
}

// Fixed default colours of the system colour entries (the classic desktop scheme),
// as 0xRRGGBB. Entry 25 is unused and stays black.
constexpr std::array<quint32, 31> kSchemeColours = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

struct ElapsedClock {
  bool started = false;
  TDateTime start = 0;
};
ElapsedClock& Elapsed() {
  static ElapsedClock clock;
  return clock;
}

// Overflow or underflow of a decimal number that std::from_chars found out of
// range: the power of ten of its first significant digit decides.
bool IsOverflow(const std::string& number) {
  int intDigits = 0, leadingFracZeros = 0;
  bool seenPoint = false, seenSignificant = false;
  size_t i = 0;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    const char c = number[i];
    if (c == '.') seenPoint = true;
    else if (!seenSignificant && c == '0') leadingFracZeros += seenPoint ? 1 : 0;
    else {
      if (!seenPoint) ++intDigits;
      seenSignificant = true;
    }
  }
  long exponent = i < number.size() ? std::strtol(number.c_str() + i + 1, nullptr, 10) : 0;
  exponent = qBound(-1000000L, exponent, 1000000L);
  const long magnitude = exponent + (intDigits > 0 ? intDigits - 1 : -(leadingFracZeros + 1));
  return magnitude > 0;
}

}  // namespace

qint64 TextToInt(const QByteArray& text, qint64 def) {
  const QByteArray t = text.left(kReadLimit);
  qsizetype i = 0;
  SkipBlanks(t, i);
  bool negative = false;
  if (i < t.size() && (t.at(i) == '+' || t.at(i) == '-')) negative = t.at(i++) == '-';
  int base = 10;
  if (i < t.size() && (t.at(i) == '$' || t.at(i) == 'x' || t.at(i) == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t.at(i) == '0' && (t.at(i + 1) == 'x' || t.at(i + 1) == 'X')) {
    base = 16;
    i += 2;
  }
  const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
  quint64 value = 0;
  qsizetype digits = 0;
  for (; i < t.size(); ++i, ++digits) {
    const char c = t.at(i);
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return def;
    if (value > (limit - quint64(d)) / quint64(base)) return def;
    value = value * quint64(base) + quint64(d);
  }
  if (digits == 0) return def;
  return negative ? qint64(0 - value) : qint64(value);
}

qint64 TextToInt(const QString& text, qint64 def) { return TextToInt(ToCp1251(text.left(kReadLimit)), def); }

double TextToFloat(const QByteArray& text, double def) {
  const QByteArray t = text.left(kReadLimit);
  if (t.isEmpty()) return def;
  std::string clean;
  clean.reserve(size_t(t.size()));
  for (const char c : t) {
    if (c == ' ') continue;  // blanks of digit groups
    clean.push_back(c == ',' ? '.' : c);
  }
  // Optional sign, digits with at most one point, optional exponent with digits.
  size_t i = 0;
  if (i < clean.size() && (clean[i] == '+' || clean[i] == '-')) ++i;
  const size_t numberStart = i;
  int mantissaDigits = 0, points = 0;
  for (; i < clean.size(); ++i) {
    if (clean[i] >= '0' && clean[i] <= '9') ++mantissaDigits;
    else if (clean[i] == '.') ++points;
    else break;
  }
  if (mantissaDigits == 0 || points > 1) return def;
  if (i < clean.size() && (clean[i] == 'e' || clean[i] == 'E')) {
    ++i;
    if (i < clean.size() && (clean[i] == '+' || clean[i] == '-')) ++i;
    int exponentDigits = 0;
    while (i < clean.size() && clean[i] >= '0' && clean[i] <= '9') ++i, ++exponentDigits;
    if (exponentDigits == 0) return def;
  }
  if (i != clean.size()) return def;
  double value = 0;
  const char* first = clean.data() + numberStart;
  const auto [end, error] = std::from_chars(first, clean.data() + clean.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is unreadable.
    if (IsOverflow(std::string(first, size_t(clean.data() + clean.size() - first)))) return def;
    value = 0;
  } else if (error != std::errc() || end != clean.data() + clean.size() || !std::isfinite(value)) {
    return def;
  }
  return clean[0] == '-' ? -value : value;
}

double TextToFloat(const QString& text, double def) { return TextToFloat(ToCp1251(text.left(kReadLimit)), def); }

TDateTime TextToDateTime(const QByteArray& text, TDateTime def) {
  QByteArray t = text.left(kReadLimit);
  if (t.isEmpty()) return def;
  t.replace('_', ' ');
  DateOrder order = DateOrder::YearMonthDay;
  char sep = '-';
  if (t.contains('.')) order = DateOrder::DayMonthYear, sep = '.';
  else if (t.contains('/')) order = DateOrder::MonthDayYear, sep = '/';

  qsizetype pos = 0;
  SkipBlanks(t, pos);
  const qsizetype start = pos;
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
  TDateTime date = 0;
  bool haveDate = ScanDate(t, pos, order, sep, y, m, d);
  if (haveDate) {
    if (!TryEncodeDateTime(y, m, d, 0, 0, 0, 0, date)) return def;
    const qsizetype afterDate = pos;
    SkipBlanks(t, pos);
    if (pos == t.size()) return date;
    if (pos == afterDate) return def;  // a time needs a blank before it
  } else {
    pos = start;
  }
  if (!ScanTime(t, pos, h, n, s)) return def;
  SkipBlanks(t, pos);
  if (pos != t.size()) return def;
  if (h > 23 || n > 59 || s > 59) return def;
  const double time = (h * 3600000.0 + n * 60000.0 + s * 1000.0) / double(kMsPerDay);
  return date < 0 ? date - time : date + time;
}

TDateTime TextToDateTime(const QString& text, TDateTime def) {
  return TextToDateTime(ToCp1251(text.left(kReadLimit)), def);
}

QString FloatToFixed(int width, int decimals, double value) {
  QString text;
  if (std::isnan(value)) {
    text = QStringLiteral("NAN");
  } else if (std::isinf(value)) {
    text = value > 0 ? QStringLiteral("+Inf") : QStringLiteral("-Inf");
  } else {
    decimals = qBound(0, decimals, 40);
    const bool negative = value < 0;
    const double a = std::fabs(value);
    // The shortest decimal digits that read back as the same double, then the decimal
    // rounding half away from zero: 21.15 is a half and gives 21.2, as the reading it
    // came from says, although its nearest double lies a little below 21.15.
    std::string digits = "0";
    int point = 1;  // value = 0.digits x 10^point
    if (a != 0) {
      char buf[64];
      const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
      const std::string sci(buf, r.ptr);
      const size_t e = sci.find('e');
      digits = sci.substr(0, 1) + (e > 2 ? sci.substr(2, e - 2) : std::string());
      point = std::atoi(sci.c_str() + e + 1) + 1;
    }
    const int keep = point + decimals;
    std::string kept;
    bool roundUp = false;
    if (keep >= int(digits.size())) {
      kept = digits + std::string(size_t(keep) - digits.size(), '0');
    } else if (keep >= 0) {
      kept = digits.substr(0, size_t(keep));
      roundUp = digits[size_t(keep)] >= '5';
    }
    if (roundUp) {
      int i = int(kept.size()) - 1;
      while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
      if (i >= 0) ++kept[size_t(i)];
      else kept.insert(kept.begin(), '1');
    }
    if (kept.size() < size_t(decimals) + 1) kept.insert(0, size_t(decimals) + 1 - kept.size(), '0');
    std::string whole = kept.substr(0, kept.size() - size_t(decimals));
    const size_t nonZero = whole.find_first_not_of('0');
    whole = nonZero == std::string::npos ? "0" : whole.substr(nonZero);
    std::string out = negative ? "-" : "";
    out += whole;
    if (decimals > 0) out += "." + kept.substr(kept.size() - size_t(decimals));
    text = QString::fromLatin1(out.data(), qsizetype(out.size()));
  }
  return PadLeft(text, width, ' ');
}

QString FloatToOneDecimal(int width, double value) { return FloatToFixed(width, 1, value); }

QString RoundToText(int width, double value) {
  if (!std::isfinite(value)) return FloatToFixed(width, 0, value);
  const double floor = std::floor(value);
  const double diff = value - floor;
  double rounded = floor;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0)) rounded = floor + 1;
  if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
    return FloatToFixed(width, 0, rounded);
  return PadLeft(IntToText(qint64(rounded)), width, ' ');
}

QString DateToText(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  return PadLeft(IntToText(p.Year), 4, '0') + u'-' + PadLeft(IntToText(p.Month), 2, '0') + u'-' +
         PadLeft(IntToText(p.Day), 2, '0');
}

QString TodayText() { return DateToText(Clock().Now()); }

QString TimeToText(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  return PadLeft(IntToText(p.Hour), 2, '0') + u':' + PadLeft(IntToText(p.Minute), 2, '0');
}

QString NowTimeText() { return TimeToText(Clock().Now()); }

QString DateTimeToText(TDateTime value) {
  return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value);
}

QString FormatDateTime(const QString& format, TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  QString out;
  bool afterHour = false;
  qsizetype i = 0;
  auto run = [&](QChar c) {
    qsizetype n = 0;
    while (i + n < format.size() && format.at(i + n).toLower() == c) ++n;
    return n;
  };
  auto number = [](int v, int digits) { return PadLeft(IntToText(v), digits, '0'); };
  while (i < format.size()) {
    const QChar c = format.at(i).toLower();
    qsizetype n = 0;
    if (c == u'"' || c == u'\'') {
      const qsizetype close = format.indexOf(format.at(i), i + 1);
      const qsizetype end = close < 0 ? format.size() : close;
      out += format.mid(i + 1, end - i - 1);
      i = close < 0 ? end : end + 1;
      continue;
    }
    if (c == u'y') {
      n = run(c);
      out += n <= 2 ? number(p.Year % 100, 2) : number(p.Year, 4);
      afterHour = false;
    } else if (c == u'm') {
      n = qMin<qsizetype>(run(c), 2);
      out += number(afterHour ? p.Minute : p.Month, int(n));
      afterHour = false;
    } else if (c == u'd') {
      n = qMin<qsizetype>(run(c), 2);
      out += number(p.Day, int(n));
      afterHour = false;
    } else if (c == u'h') {
      n = qMin<qsizetype>(run(c), 2);
      out += number(p.Hour, int(n));
      afterHour = true;
    } else if (c == u'n') {
      n = qMin<qsizetype>(run(c), 2);
      out += number(p.Minute, int(n));
      afterHour = false;
    } else if (c == u's') {
      n = qMin<qsizetype>(run(c), 2);
      out += number(p.Second, int(n));
      afterHour = false;
    } else if (c == u'z') {
      n = run(c) >= 3 ? 3 : 1;
      out += number(p.Millisecond, n == 3 ? 3 : 1);
    } else {
      out += format.at(i);
      n = 1;
    }
    i += n;
  }
  return out;
}

QString ColorToHtml(qint32 color) {
  quint32 rgb;  // 0xBBGGRR, as colour values hold it
  if (color < 0) {
    const int index = color & 0xFF;
    const quint32 scheme = index < int(kSchemeColours.size()) ? kSchemeColours[size_t(index)] : 0;
    rgb = ((scheme >> 16) & 0xFF) | (scheme & 0xFF00) | ((scheme & 0xFF) << 16);
  } else {
    rgb = quint32(color);
  }
  auto hex = [](quint32 v) { return QString::number(v & 0xFF, 16).toUpper().rightJustified(2, u'0'); };
  return u'#' + hex(rgb) + hex(rgb >> 8) + hex(rgb >> 16);
}

double SecondsSinceStart() {
  ElapsedClock& e = Elapsed();
  const TDateTime now = Clock().Now();
  if (!e.started) {
    e.started = true;
    e.start = now;
  }
  return (now - e.start) * 86400.0;
}

qint64 MillisecondsSinceStart64() { return std::llround(SecondsSinceStart() * 1000.0); }

qint32 MillisecondsSinceStart() { return qint32(quint32(quint64(MillisecondsSinceStart64()))); }

void RestartElapsedClock() {
  Elapsed().started = true;
  Elapsed().start = Clock().Now();
}

void Delay(int ms) {
  // Each pass blocks in the pump for what is left; a clock set back does not stretch
  // the wait (TWaitSpan).
  TWaitSpan span;
  qint64 waited = 0;
  do {
    const qint64 left = qint64(ms) - waited + 1;
    Pump().ProcessEvents(int(std::clamp<qint64>(left, 1, std::numeric_limits<int>::max())));
    waited = std::llround(span.Passed() * 86400000.0);
  } while (waited <= qint64(ms));
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  const double date = double(DaysFromCivil(year, month, day) + kEpochShift);
  const double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / double(kMsPerDay);
  result = date < 0 ? date - time : date + time;
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  TDateTime result = 0;
  Require(TryEncodeDateTime(year, month, day, hour, minute, second, msec, result), kUnitText);
  return result;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  qint64 day = 0, ms = 0;
  if (!SplitDateTime(value, day, ms)) return p;
  CivilFromDays(day - kEpochShift, p.Year, p.Month, p.Day);
  p.Hour = int(ms / 3600000);
  p.Minute = int(ms / 60000 % 60);
  p.Second = int(ms / 1000 % 60);
  p.Millisecond = int(ms % 1000);
  p.DayOfWeek = int(((day + 5) % 7 + 7) % 7 + 1);
  return p;
}

TDateTime DateOf(TDateTime value) {
  qint64 day = 0, ms = 0;
  if (!SplitDateTime(value, day, ms)) return 0;
  return double(day);
}

TDateTime FromQDateTime(const QDateTime& value) {
  if (!value.isValid()) return 0;
  const QDateTime local = value.toLocalTime();
  TDateTime result = 0;
  const QDate d = local.date();
  const QTime t = local.time();
  if (!TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), result))
    return 0;
  return result;
}

QDateTime ToQDateTime(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.Millisecond));
}
