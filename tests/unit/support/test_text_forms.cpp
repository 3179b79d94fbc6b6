// Number, date and colour text forms, the elapsed-time clock and Delay.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTimer>
#include <cmath>
#include <limits>
#include <vector>

#include "core/support/assertion.h"
#include "core/support/text_forms.h"
#include "support/qt_printers.h"
#include "support/test_clock.h"

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

TEST(SupportTextForms, TextToIntTable) {
  struct TCase {
    QByteArray Text;
    qint64 Default;
    qint64 Expected;
  };
  const std::vector<TCase> cases = {
      {"", 600, 600},          {"600", 0, 600},        {"   600", 0, 600},
      {"\t7", 0, 7},            {"$1F", 0, 31},         {"x1f", 0, 31},
      {"X1F", 0, 31},           {"0x1F", 0, 31},        {"0X1f", 0, 31},
      {"-$10", 0, -16},         {"-7", 1, -7},          {"+7", 1, 7},
      {"1.5", 9, 9},            {"60 ", 9, 9},          {"6 0", 9, 9},
      {"-", 9, 9},              {"$", 9, 9},            {"0x", 9, 9},
      {"12a", 9, 9},            {"1e3", 9, 9},          {"--1", 9, 9},
      {"9223372036854775807", 0, kMax},
      {"9223372036854775808", 5, 5},
      {"-9223372036854775808", 0, kMin},
      {"-9223372036854775809", 5, 5},
      {"$7FFFFFFFFFFFFFFF", 0, kMax},
      {"$8000000000000000", 5, 5},
      {"99999999999999999999999", 5, 5},
      {"007", 0, 7},
  };
  for (const TCase& c : cases) EXPECT_EQ(TextToInt(c.Text, c.Default), c.Expected) << c.Text.toStdString();
  // Only the first 255 characters are read.
  EXPECT_EQ(TextToInt(QByteArray(255, '1') + "x", 3), 3);  // overflow within 255
  EXPECT_EQ(TextToInt(QByteArray(254, ' ') + "4" + "x", 3), 4);
  EXPECT_EQ(TextToInt(QString::fromUtf8("４２"), 3), 3);  // full-width digits are no digits
}

TEST(SupportTextForms, TextToFloatTable) {
  struct TCase {
    QByteArray Text;
    double Default;
    double Expected;
  };
  const std::vector<TCase> cases = {
      {"", 3, 3},           {"21.5", 0, 21.5},     {"21,5", 0, 21.5},     {"-0,5", 0, -0.5},
      {"1 234.5", 0, 1234.5}, {"1,234.5", 7, 7},   {"1.2.3", 7, 7},       {"NAN", 7, 7},
      {"nan", 7, 7},        {"INF", 7, 7},         {"-Inf", 7, 7},        {"1e3", 0, 1000},
      {"1E-2", 0, 0.01},    {"2.5e+1", 0, 25},     {"1e", 7, 7},          {"e5", 7, 7},
      {".5", 0, 0.5},       {"5.", 0, 5},          {"+1", 0, 1},          {"-", 7, 7},
      {".", 7, 7},          {"0x10", 7, 7},        {"1e999", 7, 7},       {"1e-999", 7, 0},
      {"  21.6  ", 0, 21.6}, {"21.6°", 7, 7},      {"--1", 7, 7},         {" ", 7, 7},
      // Only blanks are removed: a tab or a no-break space inside a number is not one.
      {"1\t5", 7, 7},       {"1\xA0" "5", 7, 7},   {"\t21.5", 7, 7},
  };
  for (const TCase& c : cases) EXPECT_DOUBLE_EQ(TextToFloat(c.Text, c.Default), c.Expected) << c.Text.toStdString();
  // The regional decimal separator plays no part.
  const QLocale old;
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_DOUBLE_EQ(TextToFloat(QByteArray("-0.5"), 0), -0.5);
  EXPECT_DOUBLE_EQ(TextToFloat(QStringLiteral("-0,5"), 0), -0.5);
  QLocale::setDefault(old);
}

TEST(SupportTextForms, TextToDateTimeTable) {
  const TDateTime jan31 = EncodeDateTime(2009, 1, 31, 14, 5, 0);
  const TDateTime def = -12345;
  struct TCase {
    QByteArray Text;
    TDateTime Expected;
  };
  const std::vector<TCase> cases = {
      {"2009-01-31_14:05", jan31},
      {"31.01.2009 14:05", jan31},
      {"2009-01-31 14:05", jan31},
      {"  2009-01-31  14:05:00  ", jan31},
      {"01/31/2009 14:05", jan31},
      {"01/31/2009", EncodeDateTime(2009, 1, 31, 0, 0, 0)},
      {"31/01/2009", def},  // no month 31
      {"2009-01-31 14:05:09", EncodeDateTime(2009, 1, 31, 14, 5, 9)},
      {"14:05", EncodeDateTime(1899, 12, 30, 14, 5, 0)},
      {"2009-02-29", def},
      {"2008-02-29", EncodeDateTime(2008, 2, 29, 0, 0, 0)},
      {"2009-01-31 24:00", def},
      {"2009-01-31 14:60", def},
      {"2009-01-31 14", def},
      {"2009-01-31 14:05:", def},
      {"2009-01-31x", def},
      {"2009-01-31 14:05 x", def},
      {"2009-01", def},
      {"2009/01/31", def},  // "/" means month/day/year
      {"", def},
      {"_", def},
      {"garbage", def},
      {"10000-01-01", def},
      {"0000-01-01", def},
      {"9999-12-31 23:59:59", EncodeDateTime(9999, 12, 31, 23, 59, 59)},
      {"0001-01-01", EncodeDateTime(1, 1, 1, 0, 0, 0)},
  };
  for (const TCase& c : cases) EXPECT_DOUBLE_EQ(TextToDateTime(c.Text, def), c.Expected) << c.Text.toStdString();
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0), 0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12, 0, 0), 2.5);
}

TEST(SupportTextForms, TwoDigitYearsWithinFiftyYears) {
  TTestClock clock(EncodeDateTime(2024, 5, 1, 12, 0, 0));
  ScopedServices services(&clock, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(TextToDateTime(QByteArray("31.01.09"), 0), EncodeDateTime(2009, 1, 31, 0, 0, 0));
  EXPECT_DOUBLE_EQ(TextToDateTime(QByteArray("31.01.80"), 0), EncodeDateTime(1980, 1, 31, 0, 0, 0));
}

TEST(SupportTextForms, FloatToFixedTable) {
  struct TCase {
    int Width, Decimals;
    double Value;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {0, 1, 21.25, "21.3"},  {0, 1, -21.25, "-21.3"}, {0, 1, 5, "5.0"},
      {0, 1, -0.04, "-0.0"},  {0, 1, 0.04, "0.0"},     {0, 1, 0.05, "0.1"},
      {0, 1, 0.96, "1.0"},    {0, 1, 9.96, "10.0"},    {0, 1, -9.96, "-10.0"},
      {6, 1, 1.5, "   1.5"},  {2, 1, 123.4, "123.4"},  {0, 0, 2.5, "3"},
      {0, 0, -0.4, "-0"},     {0, 3, 1.0625, "1.063"}, {0, 2, 1e-10, "0.00"},
      {0, 1, std::nan(""), "NAN"},
      {0, 1, std::numeric_limits<double>::infinity(), "+Inf"},
      {0, 1, -std::numeric_limits<double>::infinity(), "-Inf"},
      {5, 1, std::nan(""), "  NAN"},
      {0, 1, 1e20, "100000000000000000000.0"},
      {0, 1, 21.6, "21.6"},   {0, 1, 0, "0.0"},        {0, 1, -0.0, "0.0"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FloatToFixed(c.Width, c.Decimals, c.Value), c.Expected) << c.Value << " " << c.Decimals;
  EXPECT_EQ(FloatToOneDecimal(0, 21.25), "21.3");
  EXPECT_EQ(FloatToOneDecimal(6, 1.5), "   1.5");
  // Decimal halves round away from zero although their nearest doubles lie below them
  // (21.15 is 21.14999..., 2.55 is 2.54999...): a reading of 21.15 shows as 21.2 in every
  // form. What lies truly below a half still rounds down.
  const struct {
    double Value;
    const char* Expected;
  } halves[] = {{21.15, "21.2"}, {2.55, "2.6"}, {-21.15, "-21.2"}, {0.05, "0.1"},
                {1.45, "1.5"},   {21.149999, "21.1"}, {21.14999999999999, "21.1"}, {1005.05, "1005.1"}};
  for (const auto& h : halves) EXPECT_EQ(FloatToOneDecimal(0, h.Value), h.Expected) << h.Value;
  // The huge ones still give a whole text.
  EXPECT_EQ(FloatToFixed(0, 1, std::numeric_limits<double>::max()).size(), 311);
  EXPECT_EQ(FloatToFixed(0, 1, std::numeric_limits<double>::denorm_min()), "0.0");
}

TEST(SupportTextForms, RoundToTextHalfToEven) {
  struct TCase {
    double Value;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {2.5, "2"}, {-2.5, "-2"}, {3.5, "4"}, {2.51, "3"}, {-3.5, "-4"}, {0.5, "0"},
      {-0.4, "0"}, {1e15 + 0.5, "1000000000000000"}, {-7, "-7"},
  };
  for (const TCase& c : cases) EXPECT_EQ(RoundToText(0, c.Value), c.Expected) << c.Value;
  EXPECT_EQ(RoundToText(4, 7), "   7");
  EXPECT_EQ(RoundToText(0, std::nan("")), "NAN");
}

TEST(SupportTextForms, DateAndTimeTexts) {
  struct TCase {
    TDateTime Value;
    const char* Date;
    const char* Time;
  };
  const std::vector<TCase> cases = {
      {EncodeDateTime(2009, 1, 31, 14, 5, 59), "2009-01-31", "14:05"},
      {EncodeDateTime(2024, 12, 31, 23, 59, 59, 900), "2024-12-31", "23:59"},
      {EncodeDateTime(2024, 2, 29, 0, 0, 0), "2024-02-29", "00:00"},
      {EncodeDateTime(1, 1, 1, 1, 2, 3), "0001-01-01", "01:02"},
      {0, "1899-12-30", "00:00"},
      {-1.25, "1899-12-29", "06:00"},
      {std::nan(""), "1899-12-30", "00:00"},
      {1e300, "1899-12-30", "00:00"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DateToText(c.Value), c.Date) << c.Value;
    EXPECT_EQ(TimeToText(c.Value), c.Time) << c.Value;
  }
  EXPECT_EQ(DateTimeToText(EncodeDateTime(2009, 1, 31, 14, 5, 9)), "2009-01-31 14:05:09");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd_hh:nn", EncodeDateTime(2024, 5, 1, 13, 5, 0)), "2024-05-01_13:05");
  EXPECT_EQ(FormatDateTime("d.m.yy h:mm \"at\"", EncodeDateTime(2024, 5, 1, 3, 7, 0)), "1.5.24 3:07 at");

  TTestClock clock(EncodeDateTime(2024, 5, 1, 13, 5, 30));
  ScopedServices services(&clock, nullptr, nullptr);
  EXPECT_EQ(TodayText(), "2024-05-01");
  EXPECT_EQ(NowTimeText(), "13:05");
  // A text written is read back to the same value.
  const TDateTime v = EncodeDateTime(2031, 7, 9, 8, 4, 0);
  EXPECT_DOUBLE_EQ(TextToDateTime(FormatDateTime("yyyy-mm-dd_hh:nn", v), 0), v);
}

TEST(SupportTextForms, InvalidCalendarValueIsAProgrammingError) {
  EXPECT_THROW(EncodeDateTime(2009, 13, 1, 0, 0, 0), TAssertionFailure);
  EXPECT_THROW(EncodeDateTime(2009, 2, 30, 0, 0, 0), TAssertionFailure);
  EXPECT_THROW(EncodeDateTime(2009, 1, 1, 24, 0, 0), TAssertionFailure);
  TDateTime out = 7;
  EXPECT_FALSE(TryEncodeDateTime(0, 1, 1, 0, 0, 0, 0, out));
  EXPECT_EQ(out, 7);
}

TEST(SupportTextForms, ColorToHtmlTable) {
  struct TCase {
    qint32 Color;
    const char* Expected;
  };
  const std::vector<TCase> cases = {
      {255, "#FF0000"},        {0x0080FF, "#FF8000"}, {0xFF0000, "#0000FF"},
      {0, "#000000"},          {-1, "#000000"},       {0x00ABCDEF, "#EFCDAB"},
      {qint32(0xFF000005), "#FFFFFF"},  // window background of the scheme
      {qint32(0xFF000008), "#000000"},  // window text
  };
  for (const TCase& c : cases) EXPECT_EQ(ColorToHtml(c.Color), c.Expected) << c.Color;
}

TEST(SupportTextForms, ElapsedClockCountsFromItsStart) {
  TTestClock clock(EncodeDateTime(2024, 5, 1, 0, 0, 0));
  ScopedServices services(&clock, nullptr, nullptr);
  RestartElapsedClock();
  EXPECT_EQ(MillisecondsSinceStart(), 0);
  clock.AdvanceMs(1500.4);
  EXPECT_EQ(MillisecondsSinceStart(), 1500);
  EXPECT_NEAR(SecondsSinceStart(), 1.5004, 1e-4);
  clock.AdvanceMs(25.0 * 86400000.0);  // past 2^31 milliseconds: the 32-bit counter wraps
  EXPECT_LT(MillisecondsSinceStart(), 0);
  EXPECT_GT(MillisecondsSinceStart64(), qint64(25) * 86400000);
}

TEST(SupportTextForms, DelayWaitsThroughThePump) {
  TTestClock clock(EncodeDateTime(2024, 5, 1, 0, 0, 0));
  struct TCase {
    int Ms;
    double StepMs;
    size_t MaxPasses;
    int FirstBound;
  };
  // A pump that takes its whole bound: Delay asks for what is left, so few passes.
  // A pump that moves the clock in small steps: many passes, each bounded.
  const std::vector<TCase> cases = {{1000, -1, 2, 1001}, {0, -1, 1, 1}, {100, 7, 16, 101}, {0, 0.3, 5, 1}};
  for (const TCase& c : cases) {
    TTestPump pump(clock, c.StepMs);
    ScopedServices services(&clock, &pump, nullptr);
    RestartElapsedClock();
    Delay(c.Ms);
    EXPECT_GT(MillisecondsSinceStart64(), c.Ms) << c.Ms;
    ASSERT_FALSE(pump.bounds.empty());
    EXPECT_LE(pump.bounds.size(), c.MaxPasses) << c.Ms << " step " << c.StepMs;
    EXPECT_EQ(pump.bounds.front(), c.FirstBound);
    for (int bound : pump.bounds) EXPECT_GE(bound, 1);
  }
}

TEST(SupportTextForms, DelayIsNotStretchedByAClockSetBack) {
  TTestClock clock(EncodeDateTime(2024, 10, 27, 3, 0, 0));
  TTestPump pump(clock, 100);
  pump.onPass = [&](int pass) {
    if (pass == 3) clock.AdvanceMs(-3600000.0);  // summer time ends
  };
  ScopedServices services(&clock, &pump, nullptr);
  RestartElapsedClock();
  Delay(1000);
  EXPECT_LE(pump.bounds.size(), 12u);
}

TEST(SupportTextForms, DelayRunsEventsOfTheRealLoop) {
  // With the real pump, a timer due during the wait fires inside it.
  int fired = 0;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
  timer.start(20);
  Delay(120);
  EXPECT_EQ(fired, 1);
}

}  // namespace
