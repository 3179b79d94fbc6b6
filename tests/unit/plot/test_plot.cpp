// The period chart without drawing: the walk over the history and its averages, the
// title, the label form, PlotPeriod, the gap break, the ticks and the pixel-column
// reduction. A test clock stands still unless a test moves it; the drawing module is a
// recorder of the pictures handed to it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <random>

#include "core/controller/raw_data.h"
#include "core/history/data_lines.h"
#include "core/history/history_file.h"
#include "core/plot/axis_ticks.h"
#include "core/plot/chart_link.h"
#include "core/plot/column_reduction.h"
#include "core/plot/plot_chart.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "support/no_ports.h"
#include "support/qt_printers.h"
#include "support/test_clock.h"

namespace {

constexpr TDateTime kHour = 1.0 / 24;

// Keeps a copy of every picture handed over, with its series.
class TPictureRecorder final : public IChartLink {
 public:
  struct TSaved {
    QString Name, Title, LabelForm;
    TDateTime Start = 0, End = 0;
    std::vector<TLineSeries> Series;
  };
  bool SaveChartPicture(const TChartPicture& chart, const QString& name, QString* why) override {
    TSaved s{name, chart.Title, chart.LabelForm, chart.Start, chart.End, {}};
    for (const TLineSeries* series : chart.Series) s.Series.push_back(*series);
    saved.push_back(s);
    if (!ok && why) *why = QStringLiteral("No space left on device");
    return ok;
  }
  std::vector<TSaved> saved;
  bool ok = true;
};

// A data set with named channels, a history of lines (time, T1, T2, A1) and the chart
// over it, on a clock standing at 2024-05-01 13:45.
class PlotChart : public ::testing::Test {
 protected:
  PlotChart() : services_(&clock, &pump, nullptr) {}

  void Name(const QStringList& ids) {
    for (const QString& id : ids) {
      TPoints& table = id.startsWith(QLatin1Char('T')) ? data.Temperatures : data.Analogs;
      TPoint* p = table[id.mid(1).toInt() - 1];
      p->DisplayName = QStringLiteral("name of ") + id;
      p->Color = 0x0000FF + id.mid(1).toInt();
    }
  }
  void Line(TDateTime t, double t1, double t2 = 0, double a1 = 0) {
    TDataLine line;
    line.Time = t;
    line.Temp[1] = t1;
    line.Temp[2] = t2;
    line.Analog[1] = a1;
    data.Lines.Add(line);
  }
  TPlotChart& Chart() {
    if (!chart) {
      chart = std::make_unique<TPlotChart>(data, recorder, closing);
      chart->SetPeriods({{QStringLiteral("day.gif"), TPlotChart::kDayWindow},
                         {QStringLiteral("week.gif"), TPlotChart::kWeekWindow},
                         {QStringLiteral("month.gif"), TPlotChart::kMonthWindow},
                         {QStringLiteral("year.gif"), TPlotChart::kYearWindow}});
      chart->SetupChart(600, 450);
    }
    return *chart;
  }
  const TLineSeries& SeriesOf(const QString& id) {
    TPoints& table = id.startsWith(QLatin1Char('T')) ? data.Temperatures : data.Analogs;
    return *table[id.mid(1).toInt() - 1]->Series;
  }
  std::vector<double> Values(const QString& id) {
    std::vector<double> v;
    for (const TPlotPoint& p : SeriesOf(id).Points) v.push_back(p.Y);
    return v;
  }
  double Average(const QString& id) {
    TPoints& table = id.startsWith(QLatin1Char('T')) ? data.Temperatures : data.Analogs;
    return table[id.mid(1).toInt() - 1]->PeriodAverage;
  }

  const TDateTime now = EncodeDateTime(2024, 5, 1, 13, 45, 0);
  TTestClock clock{now};
  TTestPump pump;
  TNoPorts ports;
  TRawData data{ports};
  TPictureRecorder recorder;
  bool closing = false;
  std::unique_ptr<TPlotChart> chart;

 private:
  ScopedServices services_;
};

TEST_F(PlotChart, SeriesPerNamedChannelInTableOrderWithWidthsAndColours) {
  Name({QStringLiteral("A1"), QStringLiteral("T5"), QStringLiteral("T2")});
  TPlotChart& c = Chart();
  ASSERT_EQ(c.Series().size(), 3u);
  const struct {
    const char* title;
    int width;
    qint32 color;
  } expected[] = {{"T2", 3, 0x0000FF + 2}, {"T5", 3, 0x0000FF + 5}, {"A1", 1, 0x0000FF + 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(c.Series()[i]->Title, QLatin1String(expected[i].title));
    EXPECT_EQ(c.Series()[i]->Width, expected[i].width);
    EXPECT_EQ(c.Series()[i]->Color, expected[i].color);
  }
  EXPECT_EQ(data.Temperatures[0]->Series, nullptr);  // T1 has no name
  EXPECT_EQ(c.LabelForm, QStringLiteral("d\rh"));
  EXPECT_TRUE(c.Title.isEmpty());
}

// The walk's rules, one history each: the points plotted (oldest first) and the
// time-weighted average.
TEST_F(PlotChart, WalkAndAverage) {
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> lines;  // hours from now, T1
    std::vector<double> plotted;
    double average;
  } cases[] = {
      // Each value is weighted by the time to the next newer accepted one.
      {"weights", {{-4, 20}, {-2, 40}, {-1, 10}}, {20, 40, 10}, (2 * 20 + 1 * 40) / 3.0},
      // A zero is not plotted; its time goes to the next older value.
      {"zero skipped", {{-4, 20}, {-3, 0}, {-2, 40}, {-1, 10}}, {20, 40, 10}, (2 * 20 + 1 * 40) / 3.0},
      // The newest line starts the weights even when its value is 0.
      {"zero newest", {{-3, 10}, {-2, 30}, {-1, 0}}, {10, 30}, 20},
      // A single value that is the newest line weighs nothing: the average stays 0.
      {"single value", {{-1, 17}}, {17}, 0},
      // A line newer than the clock is not plotted but starts the weights.
      {"line ahead of the clock", {{-2, 10}, {-1, 20}, {1, 99}}, {10, 20}, (2 * 20 + 1 * 10) / 3.0},
      // A line before the window ends the walk, even with lines inside it before.
      {"line before the window", {{-2, 50}, {-30, 5}, {-1, 20}}, {20}, 0},
      {"no lines", {}, {}, 0},
  };
  for (const auto& c : cases) {
    data.Lines.Clear();
    for (const auto& [hours, t1] : c.lines) Line(now + hours * kHour, t1);
    Name({QStringLiteral("T1")});
    Chart().FillChart(TPlotChart::kDayWindow);
    EXPECT_EQ(Values(QStringLiteral("T1")), c.plotted) << c.what;
    EXPECT_NEAR(Average(QStringLiteral("T1")), c.average, 1e-9) << c.what;
  }
}

TEST_F(PlotChart, LabelFormBySpanOfThePointsPlotted) {
  EXPECT_EQ(LabelFormForSpan(-1), QStringLiteral("d\rh"));
  EXPECT_EQ(LabelFormForSpan(20), QStringLiteral("d\rh"));
  EXPECT_EQ(LabelFormForSpan(20.01), QStringLiteral("m\rd"));
  EXPECT_EQ(LabelFormForSpan(300), QStringLiteral("m\rd"));
  EXPECT_EQ(LabelFormForSpan(300.01), QStringLiteral("y\rm"));
  // Through the walk: whole days keep the spans exact.
  clock.Set(45000.5);
  Name({QStringLiteral("T1")});
  const struct {
    double oldest;
    TDateTime window;
    const char* form;
  } cases[] = {{45000 - 20, 31, "d\rh"}, {45000 - 20.5, 31, "m\rd"}, {45000 - 300, 365, "m\rd"},
               {45000 - 301, 365, "y\rm"}};
  for (const auto& c : cases) {
    data.Lines.Clear();
    Line(c.oldest, 5);
    Line(45000, 6);
    Chart().FillChart(c.window);
    EXPECT_EQ(Chart().LabelForm, QLatin1String(c.form)) << c.oldest;
  }
  // A series without points has a negative span.
  data.Lines.Clear();
  Chart().FillChart(365);
  EXPECT_EQ(Chart().LabelForm, QStringLiteral("d\rh"));
}

TEST_F(PlotChart, PeriodWindowsAndExactNameMatch) {
  Name({QStringLiteral("T1")});
  Line(now - 200, 4);
  Line(now - 2 * kHour, 9);
  const struct {
    const char* name;
    TDateTime length;
  } periods[] = {{"day.gif", 25 * kHour}, {"week.gif", 169 * kHour}, {"month.gif", 31}, {"year.gif", 365}};
  for (const auto& p : periods) {
    ASSERT_TRUE(Chart().PlotPeriod(QLatin1String(p.name)));
    const auto& s = recorder.saved.back();
    EXPECT_EQ(s.Name, QLatin1String(p.name));
    EXPECT_NEAR(s.Start, now - p.length, 1e-9) << p.name;
    EXPECT_DOUBLE_EQ(s.End, now);
  }
  EXPECT_EQ(recorder.saved.back().Series[0].Points.size(), 2u);  // the year reaches 200 days back

  // A leap year changes nothing: 365 days before 2024-12-31 is 2024-01-01.
  clock.Set(EncodeDateTime(2024, 12, 31, 12, 0, 0));
  Chart().PlotPeriod(QStringLiteral("year.gif"));
  EXPECT_DOUBLE_EQ(recorder.saved.back().Start, EncodeDateTime(2024, 1, 1, 12, 0, 0));

  // Another name, or one in other letters, saves the chart as it stands.
  clock.Set(now + 10);
  Chart().SetTitle(QStringLiteral("kept"));
  for (const char* name : {"other.gif", "DAY.GIF", "day.gif "}) {
    ASSERT_TRUE(Chart().PlotPeriod(QLatin1String(name)));
    const auto& s = recorder.saved.back();
    EXPECT_EQ(s.Name, QLatin1String(name));
    EXPECT_EQ(s.Title, QStringLiteral("kept"));
    EXPECT_EQ(s.Series[0].Points.size(), 1u);  // the year to 2024-12-31 holds one
    EXPECT_DOUBLE_EQ(s.End, EncodeDateTime(2024, 12, 31, 12, 0, 0));
  }
  // A failed save is the drawing module's answer, with its reason.
  recorder.ok = false;
  QString why;
  EXPECT_FALSE(Chart().PlotPeriod(QStringLiteral("day.gif"), &why));
  EXPECT_EQ(why, QStringLiteral("No space left on device"));
}

TEST_F(PlotChart, TitleWithAndWithoutChannels) {
  // No configured channel: the date, the time and one blank.
  Line(EncodeDateTime(2024, 4, 30, 23, 0, 0), 20);
  Chart().FillChart(TPlotChart::kDayWindow);
  EXPECT_EQ(Chart().Title, QStringLiteral("2024-04-30 13:45 "));
  EXPECT_EQ(pump.Passes(), 0);

  // Averages rounded, halves to the even neighbour; temperatures first, in table order.
  chart.reset();
  data.Lines.Clear();
  Name({QStringLiteral("A1"), QStringLiteral("T2"), QStringLiteral("T1")});
  Line(now - 3 * kHour, 2.5, -2.5, 3.5);
  Line(now - 2 * kHour, 1, 1, 1);
  Chart().FillChart(TPlotChart::kDayWindow);
  EXPECT_EQ(Chart().Title, QStringLiteral("2024-05-01 13:45  T1=2 T2=-2 A1=4"));
  // Events ran after every channel.
  EXPECT_EQ(pump.Passes(), 3);

}

// A channel with no reading in the window has no average to show: its identifier
// stands alone, in its place, and a "=0" is left for a measured average of 0. The
// pairs of the channels with readings stay as they are, also the single newest
// reading whose weight is 0.
TEST_F(PlotChart, TitleOfChannelsWithoutReadings) {
  Name({QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T5"), QStringLiteral("A1")});
  struct TCase {
    const char* name;
    std::vector<std::vector<double>> lines;  // hours back, T1, T2, A1
    const char* title;
  };
  const std::vector<TCase> cases = {
      {"no history", {}, "2024-05-01 13:45  T1 T2 T5 A1"},
      {"only lines older than the window", {{30, 20, 5, 1}, {26, 21, 6, 2}}, "2024-04-30 13:45  T1 T2 T5 A1"},
      {"lines in the window, every reading 0", {{3, 0, 0, 0}, {1, 0, 0, 0}}, "2024-05-01 13:45  T1 T2 T5 A1"},
      {"some channels read", {{3, 20, 0, 1}, {1, 22, 0, 3}}, "2024-05-01 13:45  T1=20 T2 T5 A1=1"},
      {"an average of 0 measured", {{3, -1, 0, 0}, {2, 1, 0, 0}, {1, 5, 0, 0}}, "2024-05-01 13:45  T1=0 T2 T5 A1"},
      {"one reading, the newest line", {{1, 0, 4, 0}}, "2024-05-01 13:45  T1 T2=0 T5 A1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    data.Lines.Clear();
    for (const auto& l : c.lines) Line(now - l[0] * kHour, l[1], l[2], l[3]);
    Chart().FillChart(TPlotChart::kDayWindow);
    EXPECT_EQ(Chart().Title, QLatin1String(c.title));
  }
  // After the close request nothing is read: no pair has a number.
  Line(now - kHour, 20, 5, 1);
  closing = true;
  Chart().FillChart(TPlotChart::kDayWindow);
  EXPECT_EQ(Chart().Title, QStringLiteral("2024-05-01 13:45  T1 T2 T5 A1"));
}

TEST_F(PlotChart, NestedFillSkipsTheBusyChannelAndClosingEndsTheWalk) {
  Name({QStringLiteral("T1"), QStringLiteral("T2")});
  Line(now - 2 * kHour, 10, 20);
  Line(now - kHour, 11, 21);
  // A click during T1's events pass fills the chart again: T1 is busy and skipped,
  // T2 is filled by the nested call and again by the outer one.
  int nested = 0;
  pump.onPass = [&](int pass) {
    if (pass != 1) return;
    ++nested;
    Line(now - 0.5 * kHour, 12, 22);
    Chart().FillChart(TPlotChart::kDayWindow);
  };
  Chart().FillChart(TPlotChart::kDayWindow);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(Values(QStringLiteral("T1")), (std::vector<double>{10, 11}));
  EXPECT_EQ(Values(QStringLiteral("T2")), (std::vector<double>{20, 21, 22}));
  EXPECT_FALSE(data.Temperatures[0]->FillBusy);
  pump.onPass = nullptr;

  // After the close request nothing is walked, and the picture is saved anyway.
  closing = true;
  ASSERT_TRUE(Chart().PlotPeriod(QStringLiteral("day.gif")));
  EXPECT_TRUE(recorder.saved.back().Series[0].Points.empty());
}

// Where the history has no line for more than three plot intervals, every series
// breaks; zero values with lines around them do not break it.
TEST_F(PlotChart, GapInTheHistoryBreaksTheLines) {
  Name({QStringLiteral("T1"), QStringLiteral("A1")});
  Chart().SetGapSpan(3 * kHour);
  for (int h = 24; h >= 16; --h) Line(now - h * kHour, 5, 0, 1);
  for (int h = 12; h >= 10; --h) Line(now - h * kHour, 6, 0, 1);  // 4 hours without a line
  for (int h = 9; h >= 7; --h) Line(now - h * kHour, 0, 0, 1);    // T1 zero: no break
  for (int h = 4; h >= 1; --h) Line(now - h * kHour, 7, 0, 1);    // exactly 3 hours: no break
  Chart().FillChart(TPlotChart::kDayWindow);
  const TLineSeries& t1 = SeriesOf(QStringLiteral("T1"));
  ASSERT_EQ(t1.Points.size(), 9u + 3u + 4u);
  EXPECT_EQ(t1.Breaks, std::vector<int>{9});
  EXPECT_DOUBLE_EQ(t1.Points[9].X, now - 12 * kHour);
  ASSERT_EQ(t1.Pieces().size(), 2u);
  EXPECT_EQ(t1.Pieces()[1], (std::pair<int, int>(9, 16)));
  EXPECT_EQ(SeriesOf(QStringLiteral("A1")).Breaks, std::vector<int>{9});

  // Without a gap span nothing breaks.
  Chart().SetGapSpan(0);
  Chart().FillChart(TPlotChart::kDayWindow);
  EXPECT_TRUE(SeriesOf(QStringLiteral("T1")).Breaks.empty());
}

// The plot interval lowered from an hour to a minute: the hourly history before it is
// not a gap at every line (the chart would be empty); a day without lines still is.
TEST_F(PlotChart, AHistoryOfALongerIntervalBreaksOnlyAtItsOwnGaps) {
  Name({QStringLiteral("T1")});
  Chart().SetGapSpan(3 * kHour / 60);
  for (int h = 72; h >= 49; --h) Line(now - h * kHour, 5, 0, 1);
  for (int h = 24; h >= 1; --h) Line(now - h * kHour, 6, 0, 1);  // a day without lines before
  for (int m = 59; m >= 1; m -= 1) Line(now - m * kHour / 60, 7, 0, 1);  // a line a minute now
  Chart().FillChart(TPlotChart::kWeekWindow);
  const TLineSeries& t1 = SeriesOf(QStringLiteral("T1"));
  ASSERT_EQ(t1.Points.size(), 24u + 24u + 59u);
  // The day's gap, and once where the hourly lines give way to the minute lines (an
  // hour beside minutes); none between the hourly lines themselves.
  EXPECT_EQ(t1.Breaks, (std::vector<int>{24, 47}));
}

// Absurd values, times out of order or all equal: the walk ends and gives a title.
TEST_F(PlotChart, BadHistoriesStillGiveAChart) {
  Name({QStringLiteral("T1"), QStringLiteral("T2")});
  const std::vector<std::vector<std::pair<double, double>>> histories = {
      {{-3, 1e300}, {-2, -1e300}, {-1, 1e300}},
      {{-1, 5}, {-3, 6}, {-2, 7}, {-20, 8}, {-0.5, 9}},
      {{-1, 5}, {-1, 6}, {-1, 7}},
  };
  for (const auto& h : histories) {
    data.Lines.Clear();
    for (const auto& [hours, v] : h) Line(now + hours * kHour, v, -v);
    ASSERT_TRUE(Chart().PlotPeriod(QStringLiteral("day.gif")));
    EXPECT_TRUE(Chart().Title.startsWith(QStringLiteral("2024-05-01 13:45  T1="))) << Chart().Title;
    EXPECT_FALSE(Values(QStringLiteral("T1")).empty());
  }
}

// The fill as a walk of each channel's own over the history, the gap test made
// again for each: what every series, average and label form must still be.
struct TOwnWalk {
  std::vector<TPlotPoint> Points;
  std::vector<int> Breaks;
  double Average = 0;
  QString LabelForm;
};

TOwnWalk WalkOfItsOwn(const TDataLines& lines, const TPoint& channel, TDateTime start, TDateTime end,
                      TDateTime gapSpan, TDateTime now) {
  TOwnWalk w;
  TDateTime lowest = now, highest = 0, previous = 0;
  double weights = 0, sum = 0;
  std::vector<int> breaksBefore;
  bool gapPending = false;
  const int slot = TDataLines::Slot(channel.Letter.toLatin1(), channel.Number);
  for (int i = lines.Count() - 1; i >= 0; --i) {
    const TDateTime t = lines.Time(i);
    if (previous == 0) previous = t;
    if (gapSpan > 0 && i < lines.Count() - 1 && IsHistoryGap(lines, i, gapSpan)) gapPending = true;
    if (t > end) continue;
    if (t < start) break;
    const double v = slot >= 0 ? lines.Value(i, slot) : 0;
    if (v == 0 || !std::isfinite(v)) continue;
    if (gapPending && !w.Points.empty()) breaksBefore.push_back(int(w.Points.size()));
    gapPending = false;
    w.Points.push_back({t, v});
    lowest = std::min(lowest, t);
    highest = std::max(highest, t);
    sum += (t - previous) * v;
    weights += t - previous;
    previous = t;
  }
  if (weights != 0) w.Average = sum / weights;
  std::reverse(w.Points.begin(), w.Points.end());
  for (auto it = breaksBefore.rbegin(); it != breaksBefore.rend(); ++it) w.Breaks.push_back(int(w.Points.size()) - *it);
  w.LabelForm = LabelFormForSpan(highest - lowest);
  return w;
}

// Histories with holes, restarts (the clock set back, the interval changed), channels
// that are named but missing or that come and go, zeros, values that are not numbers,
// lines ahead of the clock and lines without time: every picture's series, averages
// (to the last bit), title and label form are those of a walk per channel.
TEST_F(PlotChart, OneWalkGivesWhatAWalkPerChannelGives) {
  const QStringList named = {"T1", "T2", "T5", "T31", "T32", "A1", "A2"};
  Name(named);
  std::mt19937 rng(36);
  const auto real = [&](int tenths) { return tenths / 10.0; };
  for (int history = 0; history < 12; ++history) {
    data.Lines.Clear();
    TDateTime t = now - 420 + history;
    while (t < now + (history % 3 == 0 ? 0.2 : 0)) {
      TDataLine line;
      line.Time = rng() % 20000 == 0 ? 0 : t;
      for (int c : {1, 2, 5, 7, 31}) {
        if (c == 2 && (int(t) / 40) % 2) continue;  // comes and goes
        const int r = int(rng() % 1000);
        line.Temp[size_t(c)] = r < 30 ? 0 : r < 32 ? std::nan("") : r < 33 ? HUGE_VAL : real(r - 400);
      }
      line.Analog[1] = real(int(rng() % 200));
      if (history % 2) line.Analog[2] = 1234.56 + rng() % 7;  // not one decimal: doubles
      line.Output[3] = 1;
      data.Lines.Add(line);
      const int step = int(rng() % 10000);
      if (step < 2) t += 2 + rng() % 10;                  // the program stopped
      else if (step < 4) t -= rng() % 40;                 // the clock set back
      else if (step < 30) t += kHour * (rng() % 12);      // a few hours missing
      else t += (history % 4 == 1 && int(t) % 50 < 5) ? kHour / 60 : kHour;  // minutes for a while
    }
    for (TDateTime gapSpan : {0.0, 3 * kHour}) {
      Chart().SetGapSpan(gapSpan);
      for (const char* period : {"day.gif", "week.gif", "month.gif", "year.gif"}) {
        SCOPED_TRACE(testing::Message() << "history " << history << " gap span " << gapSpan << " " << period);
        ASSERT_TRUE(Chart().PlotPeriod(QLatin1String(period)));
        const TPlotChart& c = Chart();
        QString averages;
        QString form;
        for (const QString& id : named) {
          const TPoint& channel = *(id.startsWith(QLatin1Char('T')) ? data.Temperatures : data.Analogs)[id.mid(1).toInt() - 1];
          const TOwnWalk own = WalkOfItsOwn(data.Lines, channel, c.WindowStart, now, gapSpan, now);
          EXPECT_EQ(SeriesOf(id).Points, own.Points) << id.toStdString();
          EXPECT_EQ(SeriesOf(id).Breaks, own.Breaks) << id.toStdString();
          EXPECT_EQ(channel.PeriodAverage, own.Average) << id.toStdString();
          averages += QLatin1Char(' ') + id;
          if (!own.Points.empty()) averages += QLatin1Char('=') + RoundToText(0, own.Average);
          form = own.LabelForm;
        }
        EXPECT_EQ(c.LabelForm, form);
        const TDateTime latest = data.Lines.LatestTime() != 0 ? data.Lines.LatestTime() : now;
        EXPECT_EQ(c.Title, DateToText(latest) + QLatin1Char(' ') + TimeToText(now) + QLatin1Char(' ') + averages);
        EXPECT_EQ(recorder.saved.back().Series.size(), size_t(named.size()));
      }
    }
  }
}

// A file of three years with holes and restarts: the history holds the last 400 days
// and the line before, and every picture is what it is with every line held.
TEST_F(PlotChart, TheHeldSpanLeavesThePicturesAsTheyAre) {
  QStringList ids;
  for (int c = 1; c <= 32; ++c) ids << QStringLiteral("T%1").arg(c);
  ids << QStringLiteral("A1") << QStringLiteral("A2");
  Name(ids);
  QByteArray file;
  std::mt19937 rng(2024);
  int lines = 0;
  for (TDateTime t = now - 3 * 365; t <= now;) {
    file += "<list t=\"" + FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), t).toLatin1() + '"';
    for (int c = 1; c <= 34; ++c) {
      const int tenths = int(rng() % 800) - 200;
      if (c % 9 == 0 && int(t) % 60 < 20) continue;  // a sensor missing for a while
      file += (c <= 32 ? " T" : " A") + QByteArray::number(c <= 32 ? c : c - 32) + "=\"" +
              QByteArray::number(tenths / 10.0, 'f', 1) + '"';
    }
    file += " O1=\"1\" />\r\n";
    ++lines;
    const int step = int(rng() % 2000);
    if (step < 2) t += 1 + rng() % 9;                 // stopped for days
    else if (step < 3) t -= 2 + rng() % 10;           // the clock set back
    else t += kHour;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tarnhof.log"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
  }
  ASSERT_GT(file.size(), 2 * kHistorySeekAbove);  // read from its end

  TRawData everything{ports};
  const std::pair<TPoints*, TPoints*> tables[] = {{&data.Temperatures, &everything.Temperatures},
                                                  {&data.Analogs, &everything.Analogs}};
  for (const auto& [mine, theirs] : tables)
    for (int i = 0; i < mine->Count(); ++i) {
      theirs->Item(i)->DisplayName = mine->Item(i)->DisplayName;
      theirs->Item(i)->Color = mine->Item(i)->Color;
    }
  everything.Lines.SetHeldSpan(0);
  ASSERT_EQ(LoadHistory(everything.Lines, path), lines);
  const int held = LoadHistory(data.Lines, path);
  EXPECT_EQ(held, data.Lines.Count());
  EXPECT_LT(held, 400 * 24 + 2);
  EXPECT_GT(held, 300 * 24);
  EXPECT_LT(data.Lines.Time(0), now - TDataLines::kDefaultHeldSpan);

  TPictureRecorder all;
  TPlotChart other(everything, all, closing);
  other.SetPeriods({{QStringLiteral("day.gif"), TPlotChart::kDayWindow},
                    {QStringLiteral("week.gif"), TPlotChart::kWeekWindow},
                    {QStringLiteral("month.gif"), TPlotChart::kMonthWindow},
                    {QStringLiteral("year.gif"), TPlotChart::kYearWindow}});
  other.SetupChart(600, 450);
  Chart().SetGapSpan(3 * kHour);
  other.SetGapSpan(3 * kHour);
  for (const char* period : {"year.gif", "month.gif", "week.gif", "day.gif"}) {
    SCOPED_TRACE(period);
    ASSERT_TRUE(Chart().PlotPeriod(QLatin1String(period)));
    ASSERT_TRUE(other.PlotPeriod(QLatin1String(period)));
    const auto& a = recorder.saved.back();
    const auto& b = all.saved.back();
    EXPECT_EQ(a.Title, b.Title);
    EXPECT_EQ(a.LabelForm, b.LabelForm);
    ASSERT_EQ(a.Series.size(), 34u);
    ASSERT_EQ(b.Series.size(), 34u);
    size_t points = 0;
    for (size_t s = 0; s < a.Series.size(); ++s) {
      EXPECT_EQ(a.Series[s].Points, b.Series[s].Points) << s;
      EXPECT_EQ(a.Series[s].Breaks, b.Series[s].Breaks) << s;
      points += a.Series[s].Points.size();
    }
    EXPECT_GT(points, 0u);
  }
}

TEST(PlotTicks, CalendarStepsAndLabelForms) {
  const TDateTime end = EncodeDateTime(2024, 5, 1, 13, 45, 0);
  const struct {
    TDateTime length;
    const char* form;
    size_t count;
    const char* first;
    const char* second;
  } cases[] = {
      {25.0 / 24, "d\rh", 8, "04-30\r15:00", "04-30\r18:00"},
      {169.0 / 24, "d\rh", 7, "04-25\r00:00", "04-26\r00:00"},
      {31, "m\rd", 8, "2024-04\r02", "2024-04\r06"},
      {365, "y\rm", 12, "2023\r06", "2023\r07"},
      {365, "d\rh", 6, "07-01\r00:00", "09-01\r00:00"},
  };
  for (const auto& c : cases) {
    const auto ticks = AxisTicks(end - c.length, end, QLatin1String(c.form));
    ASSERT_EQ(ticks.size(), c.count) << c.length;
    EXPECT_EQ(ticks[0].Label, QLatin1String(c.first));
    EXPECT_EQ(ticks[1].Label, QLatin1String(c.second));
    for (const TAxisTick& t : ticks) {
      EXPECT_GE(t.At, end - c.length);
      EXPECT_LE(t.At, end);
    }
  }
  EXPECT_TRUE(AxisTicks(end, end, QStringLiteral("d\rh")).empty());
}

TEST(PlotReduction, EachColumnKeepsFirstLowestHighestLast) {
  // 100 points in 10 columns, a run of 10 each.
  std::vector<TPlotPoint> points;
  for (int i = 0; i < 100; ++i) points.push_back({i + 0.5, double((i * 37) % 11)});
  const auto reduced = ReduceToColumns(points.data(), int(points.size()), 0, 100, 10);
  EXPECT_LE(reduced.size(), 40u);
  size_t k = 0;
  for (int column = 0; column < 10; ++column) {
    const auto begin = points.begin() + column * 10;
    const auto [low, high] = std::minmax_element(begin, begin + 10, [](auto a, auto b) { return a.Y < b.Y; });
    std::vector<TPlotPoint> kept;
    while (k < reduced.size() && reduced[k].X < (column + 1) * 10) kept.push_back(reduced[k++]);
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept.front(), *begin);
    EXPECT_EQ(kept.back(), *(begin + 9));
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), *low) != kept.end());
    EXPECT_TRUE(std::find(kept.begin(), kept.end(), *high) != kept.end());
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end(), [](auto a, auto b) { return a.X < b.X; }));
  }
  // Short runs and points outside the range stay as they are; so does everything
  // when there is no range to divide.
  const std::vector<TPlotPoint> few = {{-5, 1}, {-4, 2}, {0.1, 3}, {0.2, 4}, {50, 5}, {200, 6}, {300, 7}};
  EXPECT_EQ(ReduceToColumns(few.data(), int(few.size()), 0, 100, 10), few);
  EXPECT_EQ(ReduceToColumns(few.data(), int(few.size()), 5, 5, 10), few);
  EXPECT_TRUE(ReduceToColumns(few.data(), 0, 0, 100, 10).empty());
}

}  // namespace
