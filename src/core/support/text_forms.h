#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "core/support/datetime.h"

// Text forms of numbers, dates and colours, and the elapsed-time clock with the
// responsive wait. The program's fixed date and time forms: dates "yyyy-mm-dd",
// times "hh:nn:ss", "." as the decimal separator in every text written. Readers take
// one-byte text (QString overloads convert to code page 1251 first) and read only
// its first 255 characters; every text they cannot read gives the caller's default.

// Optional blanks, optional sign, then decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X"; nothing may follow the digits. Must fit 64 bits.
qint64 TextToInt(const QByteArray& text, qint64 def);
qint64 TextToInt(const QString& text, qint64 def);
// "." and "," both read as the decimal point; blanks are removed first (thousands
// groups); optional exponent. NAN, infinities and two separators give def.
double TextToFloat(const QByteArray& text, double def);
double TextToFloat(const QString& text, double def);
// "_" reads as a blank. The date order follows the first separator rule that applies:
// the text holds "." : day.month.year; else "/" : month/day/year; else year-month-day
// with "-". Then optional blanks and hh:nn or hh:nn:ss. Leading and trailing blanks are
// allowed. A text of only a time gives that time on day 0. A date needs all three
// numbers; a year of one or two digits is taken within 50 years of the current one;
// years run from 1 to 9999.
TDateTime TextToDateTime(const QByteArray& text, TDateTime def);
TDateTime TextToDateTime(const QString& text, TDateTime def);

// Fixed point, "." always, half away from zero, "-" kept on a negative value that
// rounds to zero ("-0.0"); "NAN", "+Inf", "-Inf"; blanks in front up to width.
QString FloatToFixed(int width, int decimals, double value);
QString FloatToOneDecimal(int width, double value);
// Rounded to the nearest integer, a half to the even neighbour; padded to width.
// A value that is not finite or lies beyond the 64-bit range is written as
// FloatToFixed(width, 0, value) would write it ("NAN", "+Inf", all its digits).
QString RoundToText(int width, double value);

// "yyyy-mm-dd".
QString DateToText(TDateTime value);
QString TodayText();
// "hh:nn", seconds dropped (not rounded).
QString TimeToText(TDateTime value);
QString NowTimeText();
// "yyyy-mm-dd hh:nn:ss", seconds dropped below them (not rounded).
QString DateTimeToText(TDateTime value);
// A date-time in a format of the tokens yyyy, yy, mm, m, dd, d, hh, h, nn, n, ss, s,
// zzz (upper or lower case); "mm" right after an hour token means minutes; any other
// character and text in double quotes is copied. Example: "yyyy-mm-dd_hh:nn".
QString FormatDateTime(const QString& format, TDateTime value);

// "#RRGGBB" of a colour value with red in the lowest byte, green in the next, blue in
// the third. A negative value is a system colour whose low byte names an entry of the
// fixed default scheme; an unknown entry gives black.
QString ColorToHtml(qint32 color);

// Seconds since the program started, by Clock(). The clock starts at its first use;
// main() calls SecondsSinceStart() once at start so that it counts from there.
double SecondsSinceStart();
// Milliseconds since start, rounded; the 32-bit value wraps after 24.8 days.
qint32 MillisecondsSinceStart();
// The same without the wrap.
qint64 MillisecondsSinceStart64();
// Restarts the elapsed-time clock at Clock().Now() (tests that install a clock).
void RestartElapsedClock();
// Processes events (Pump().ProcessEvents, bounded by what is left of the wait) until
// more than ms milliseconds have passed on the elapsed clock; events are processed at
// least once, and Delay(0) returns only after the millisecond counter has moved on.
// It never spins: each pass blocks in the pump. A clock that steps back (daylight
// saving, a set clock) does not lengthen the wait.
void Delay(int ms);

// Calendar conversion of TDateTime. EncodeDateTime of an invalid date or time (month
// 13, 31 February, hour 24) is a programming error (kUnitText); TryEncodeDateTime
// reports it instead.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec = 0);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& result);
struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int DayOfWeek = 6;  // 1 Monday .. 7 Sunday
};
// Rounds to the nearest millisecond, so 14:05:09.9999999 reads as 14:05:10.000. A
// value that is not finite or lies outside the years 1..9999 decodes as 1899-12-30
// 00:00. Before 1899-12-30 the whole days count back and the fraction still counts
// forward within the day (-1.25 is 1899-12-29 06:00).
TDateTimeParts DecodeDateTime(TDateTime value);
// The date part: the whole days (-1.25 gives -1).
TDateTime DateOf(TDateTime value);
// Conversions with Qt's local date-time (invalid QDateTime gives 0).
TDateTime FromQDateTime(const QDateTime& value);
QDateTime ToQDateTime(TDateTime value);
