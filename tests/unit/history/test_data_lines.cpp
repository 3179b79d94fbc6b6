// The history in memory: readings held in columns come back exactly as they were
// added, the time of the newest line, and the held span: what stays as lines come in
// and the clock moves on, and how much it takes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/history/data_lines.h"
#include "core/support/assertion.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "support/history_reference.h"
#include "support/test_clock.h"

namespace {

constexpr TDateTime kHour = 1.0 / 24;

TDataLine At(TDateTime t, double t1 = 0) {
  TDataLine line;
  line.Time = t;
  line.Temp[1] = t1;
  return line;
}

class DataLines : public ::testing::Test {
 protected:
  std::vector<TDateTime> Times() const {
    std::vector<TDateTime> times;
    for (int i = 0; i < lines.Count(); ++i) times.push_back(lines.Time(i));
    return times;
  }

  const TDateTime now = EncodeDateTime(2024, 5, 1, 13, 45, 0);
  TTestClock clock{now};
  ScopedServices services{&clock, nullptr, nullptr};
  TDataLines lines;
};

TEST_F(DataLines, LatestTimeIsTheTimeOfTheLastLine) {
  EXPECT_EQ(lines.LatestTime(), 0.0);
  lines.Add(TDataLine(R"(<list t="2024-05-01_13:45" />)"));
  lines.Add(TDataLine(R"(<list t="2024-05-01_14:45" />)"));
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_DOUBLE_EQ(lines.LatestTime(), EncodeDateTime(2024, 5, 1, 14, 45, 0));
  lines.Add(TDataLine(R"(<list T1="1" />)"));
  EXPECT_EQ(lines.LatestTime(), 0.0);  // the newest line has no time
}

// Every reading a line can carry comes back bit for bit (a negative zero as zero):
// tenths and whole numbers from floats, anything else from a column of doubles.
TEST_F(DataLines, ReadingsComeBackAsAdded) {
  const double kAwkward[] = {21.5,   -3.0, 0.1,  -0.1, 99.9, 123456.7, -40.2, 1234.5, 21.57, 2.5e-3,
                             1e300, -1e-300, 7e5, 8e5,  1e7,  std::numeric_limits<double>::infinity(),
                             std::nan(""), -0.0, 0.3, 655.35};
  std::vector<TDataLine> added;
  for (int i = 0; i < 60; ++i) {
    TDataLine line;
    line.Time = now - 60 * kHour + i * kHour;
    line.Temp[1] = (i * 37 % 801 - 400) / 10.0;              // tenths only
    line.Temp[7] = kAwkward[i % std::size(kAwkward)];        // goes to doubles at 21.57
    line.Temp[32] = i % 5 == 0 ? 0 : i;                       // whole numbers with holes
    line.Analog[2] = i >= 30 ? 0.05 * i : 0;                  // appears half-way
    line.Output[12] = quint8(i % 2);
    line.Prog[1] = quint8(255 - i);
    line.Prog[32] = quint8(i == 59 ? 7 : 0);                  // only in the last line
    lines.Add(line);
    added.push_back(line);
  }
  ASSERT_EQ(lines.Count(), 60);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(FirstDifference(lines.Line(i), added[size_t(i)]), QString()) << i;
    EXPECT_EQ(lines.Time(i), added[size_t(i)].Time);
    const double t7 = lines.Value(i, TDataLines::Slot('T', 7));
    if (std::isnan(added[size_t(i)].Temp[7])) EXPECT_TRUE(std::isnan(t7)) << i;
    else EXPECT_EQ(t7, added[size_t(i)].Temp[7]) << i;
    EXPECT_EQ(lines.Value(i, TDataLines::Slot('T', 2)), 0.0);  // in no line
  }
  EXPECT_TRUE(lines.Column(TDataLines::Slot('T', 2)).Empty());
  EXPECT_EQ(lines.Column(-1).At(0), 0.0);
  EXPECT_THROW(lines.Time(60), TAssertionFailure);
  EXPECT_THROW(lines.Value(0, TDataLines::kSlotCount), TAssertionFailure);

  // Slots: the letters and numbers of the record, nothing else.
  EXPECT_EQ(TDataLines::Slot('T', 1), 0);
  EXPECT_EQ(TDataLines::Slot('A', 2), 33);
  EXPECT_EQ(TDataLines::Slot('O', 12), 45);
  EXPECT_EQ(TDataLines::Slot('P', 32), 77);
  for (const auto& [letter, number] : std::vector<std::pair<char, int>>{{'T', 0}, {'T', 33}, {'A', 3}, {'O', 13}, {'P', 0}, {'t', 1}, {'S', 1}})
    EXPECT_EQ(TDataLines::Slot(letter, number), -1) << letter << number;
}

// A float column takes 4 bytes a line, the time 8; a channel no line carries takes
// nothing.
TEST_F(DataLines, ColumnsTakeFourBytesAReading) {
  for (int i = 0; i < 1000; ++i) {
    TDataLine line;
    line.Time = now - i * kHour / 60;
    for (int c = 1; c <= 32; ++c) line.Temp[size_t(c)] = ((i + c) % 400 - 100) / 10.0;
    line.Analog[1] = 12.5;
    line.Analog[2] = 1;
    line.Output[3] = 1;
    lines.Add(line);
  }
  EXPECT_EQ(lines.HeldBytes(), 1000 * (8 + 35 * 4));
}

// Of the lines older than the span only the newest stays (a chart's walk ends on it);
// out of order it is the last such line in the list, and everything before it goes.
TEST_F(DataLines, HoldsTheSpanAndTheLineBeforeIt) {
  lines.SetHeldSpan(10);
  lines.SetMostLines(0);
  const struct {
    const char* what;
    std::vector<double> daysAgo;  // in the order added
    std::vector<double> held;
  } cases[] = {
      {"in order", {30, 20, 12, 11, 9, 5, 1}, {11, 9, 5, 1}},
      {"all inside", {9, 5, 1}, {9, 5, 1}},
      {"all older: the newest stays", {30, 20, 12}, {12}},
      {"clock set back: an old line after newer ones", {9, 5, 1, 12, 3, 2}, {12, 3, 2}},
      {"a line without time", {5, 4, 1e9, 3}, {1e9, 3}},
  };
  for (const auto& c : cases) {
    lines.Clear();
    for (double d : c.daysAgo) lines.Add(At(d == 1e9 ? 0 : now - d, 1));
    lines.Trim(lines.HeldFrom());
    std::vector<TDateTime> expected;
    for (double d : c.held) expected.push_back(d == 1e9 ? 0 : now - d);
    EXPECT_EQ(Times(), expected) << c.what;
  }
  // A span of 0 holds everything.
  lines.Clear();
  lines.SetHeldSpan(0);
  for (double d : {3000.0, 2000.0, 1.0}) lines.Add(At(now - d, 1));
  lines.Trim(lines.HeldFrom());
  EXPECT_EQ(lines.Count(), 3);
}

// Years of lines every six hours on a clock that moves with them (times exact in
// binary): the front goes as the clock moves on, so the list never holds more than an
// eighth beyond the span, and after a trim it holds the span back from now and the
// line before it.
TEST_F(DataLines, YearsOfRunningStayWithinTheSpan) {
  const TDateTime start = EncodeDateTime(2024, 5, 1, 12, 0, 0);
  const int inSpan = int(TDataLines::kDefaultHeldSpan * 4) + 1;  // from the span's start to now
  int most = 0;
  quint64 stamp = lines.Stamp();
  const int count = 5 * 365 * 4;
  for (int q = 0; q < count; ++q) {
    clock.Set(start + q * 0.25);
    lines.Add(At(clock.Now(), 20 + q % 7));
    EXPECT_NE(lines.Stamp(), stamp);
    stamp = lines.Stamp();
    most = std::max(most, lines.Count());
  }
  EXPECT_LE(most, (inSpan + 1) + (inSpan + 1) / 8);
  EXPECT_EQ(lines.Dropped(), count - lines.Count());
  lines.Trim(lines.HeldFrom());
  ASSERT_EQ(lines.Count(), inSpan + 1);
  EXPECT_EQ(lines.Time(0), clock.Now() - TDataLines::kDefaultHeldSpan - 0.25);
  EXPECT_EQ(lines.Time(1), clock.Now() - TDataLines::kDefaultHeldSpan);
  EXPECT_EQ(lines.Line(lines.Count() - 1).Temp[1], 20 + (count - 1) % 7);
}

// At most the most lines are held, the newest.
TEST_F(DataLines, AtMostTheMostLines) {
  lines.SetMostLines(100);
  for (int i = 0; i < 1000; ++i) {
    lines.Add(At(now - 1 + i * kHour / 100, i));
    EXPECT_LE(lines.Count(), 100 + 100 / 8);
  }
  lines.Trim(lines.HeldFrom());
  ASSERT_EQ(lines.Count(), 100);
  EXPECT_EQ(lines.Line(0).Temp[1], 900);
  EXPECT_EQ(lines.Line(99).Temp[1], 999);
}

}  // namespace
