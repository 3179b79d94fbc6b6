#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "core/plot/chart_picture.h"
#include "core/plot/line_series.h"
#include "core/plot/series_walk.h"
#include "core/support/datetime.h"

class IChartLink;
class TDataLines;
class TPoint;
class TPoints;
class TRawData;

// The history chart: one line series per configured temperature and analog channel,
// the title and the bottom axis' label form. It fills its series from the history for
// the four periods and hands the result to the drawing module (IChartLink), which
// draws and saves the picture. Main thread only; each channel's fill ends with a pass
// of the event pump, so ticks and clicks run in the middle of a plot (a channel being
// filled is skipped by a nested fill; `closing` ends the walks early).
//
// The history is walked once for all series of a picture (TSeriesWalk); each channel's
// fill takes its part of that walk. A walk that no longer fits (a nested fill between
// two channels added a line, or moved the window) is made again, so every channel gets
// what a walk of its own at its turn would give.

class TPlotChart {
 public:
  // A period: its picture file and the length of its window in days.
  struct TPeriod {
    QString Picture;
    TDateTime Length = 0;
  };
  // The windows of the four pictures: 25 hours, 169 hours, 31 and 365 days.
  static constexpr TDateTime kDayWindow = 1 + 1.0 / 24;
  static constexpr TDateTime kWeekWindow = 7 + 1.0 / 24;
  static constexpr TDateTime kMonthWindow = 31;
  static constexpr TDateTime kYearWindow = 365;

  // `data`, `drawing` and `closing` must outlive the chart.
  TPlotChart(TRawData& data, IChartLink& drawing, const bool& closing);
  // Takes the channels' references to the series back.
  ~TPlotChart();
  TPlotChart(const TPlotChart&) = delete;
  TPlotChart& operator=(const TPlotChart&) = delete;

  // Start-up: the size, no title, the label form "d\rh", and one series per channel of
  // Temperatures and then Analogs with a DisplayName, in table order (title the
  // identifier, width 3 or 1, colour the channel's Color). Tells the drawing module.
  void SetupChart(int width, int height);
  // The pictures PlotPeriod knows, compared by exact name.
  void SetPeriods(std::vector<TPeriod> periods) { periods_ = std::move(periods); }
  // Where the history has no line for longer than this (days), the lines break; 0:
  // never. Start-up sets three plot intervals.
  void SetGapSpan(TDateTime span) { gapSpan_ = span; }

  // Fills the chart for the picture's period and saves it under the name; a name of no
  // period saves the chart as it stands. False, with the reason in *why, when the
  // picture could not be written.
  bool PlotPeriod(const QString& picture, QString* why = nullptr);
  // Fills every series for the window of `length` days that ends now and sets the
  // title: the history's latest date, the clock time and the averages ("T1=21"; a
  // channel with no reading in the window shows its identifier alone, "T1").
  void FillChart(TDateTime length);
  // Fills the series of every configured channel of the table.
  void FillSeries(TPoints& table, const TDataLines& lines, TDateTime start, TDateTime end);
  // Fills one channel's series from the history lines within [start, end], newest
  // first, and sets its PeriodAverage and the label form; then lets pending events
  // run. Skipped when the channel has no series or is being filled already.
  void FillChannelSeries(TPoint& channel, const TDataLines& lines, TDateTime start, TDateTime end);
  // Hands the chart as it stands to the drawing module.
  bool SaveChartPicture(const QString& picture, QString* why = nullptr);

  // The chart as the drawing module gets it.
  TChartPicture Picture() const;

  // Clears the title and sets it to the one line given; the drawing module is told.
  void SetTitle(const QString& title);
  QString Title;
  QString LabelForm = QStringLiteral("d\rh");
  // The window last filled (the bottom axis).
  TDateTime WindowStart = 0;
  TDateTime WindowEnd = 0;
  const std::vector<std::unique_ptr<TLineSeries>>& Series() const { return series_; }

 private:
  QString AveragesText() const;
  // The channel's part of a walk that fits the lines and the window; walks again when
  // there is none.
  TSeriesWalk::TResult WalkFor(TPoint& channel, const TDataLines& lines, TDateTime start, TDateTime end);

  TRawData& data_;
  IChartLink& drawing_;
  const bool& closing_;
  int width_ = 600;
  int height_ = 450;
  std::vector<TPeriod> periods_;
  TDateTime gapSpan_ = 0;
  std::vector<std::unique_ptr<TLineSeries>> series_;
  // The last walk and the channel of each of its entries.
  std::unique_ptr<TSeriesWalk> walk_;
  std::vector<const TPoint*> walkChannels_;
};
