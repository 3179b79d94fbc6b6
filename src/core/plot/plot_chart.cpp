#include "core/plot/plot_chart.h"

#include <cmath>

#include "core/controller/raw_data.h"
#include "core/history/data_lines.h"
#include "core/plot/axis_ticks.h"
#include "core/plot/chart_link.h"
#include "core/support/busy_mark.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"

namespace {

// Both tables that are plotted, temperatures first.
template <typename F>
void ForEachPlottedTable(TRawData& data, F&& f) {
  f(data.Temperatures);
  f(data.Analogs);
}

}  // namespace

TPlotChart::TPlotChart(TRawData& data, IChartLink& drawing, const bool& closing)
    : data_(data), drawing_(drawing), closing_(closing) {}

TPlotChart::~TPlotChart() {
  ForEachPlottedTable(data_, [](TPoints& table) {
    for (int i = 0; i < table.Count(); ++i) table[i]->Series = nullptr;
  });
}

void TPlotChart::SetupChart(int width, int height) {
  width_ = width;
  height_ = height;
  Title.clear();
  LabelForm = kLabelFormDayHour;
  const TDateTime now = Clock().Now();
  WindowStart = now - kDayWindow;
  WindowEnd = now;
  ForEachPlottedTable(data_, [this](TPoints& table) {
    for (int i = 0; i < table.Count(); ++i) {
      TPoint* channel = table[i];
      if (channel->DisplayName.isEmpty()) continue;
      auto series = std::make_unique<TLineSeries>();
      series->Title = channel->Identifier();
      series->Width = channel->Letter == QLatin1Char('T') ? 3 : 1;
      series->Color = channel->Color;
      channel->Series = series.get();
      series_.push_back(std::move(series));
    }
  });
  drawing_.SetupChart(Picture());
}

bool TPlotChart::PlotPeriod(const QString& picture, QString* why) {
  for (const TPeriod& period : periods_) {
    if (period.Picture == picture) {
      FillChart(period.Length);
      break;
    }
  }
  return SaveChartPicture(picture, why);
}

void TPlotChart::FillChart(TDateTime length) {
  const TDateTime start = Clock().Now() - length;
  Title.clear();
  WindowStart = start;
  FillSeries(data_.Temperatures, data_.Lines, start, Clock().Now());
  FillSeries(data_.Analogs, data_.Lines, start, Clock().Now());
  WindowEnd = Clock().Now();
  // An empty history has no latest date: the picture then carries the day it is drawn.
  const TDateTime latest = data_.Lines.LatestTime();
  Title = DateToText(latest != 0 ? latest : Clock().Now()) + QLatin1Char(' ') + TimeToText(Clock().Now()) +
          QLatin1Char(' ') + AveragesText();
}

QString TPlotChart::AveragesText() const {
  QString text;
  ForEachPlottedTable(data_, [&text](TPoints& table) {
    for (int i = 0; i < table.Count(); ++i) {
      const TPoint* channel = table[i];
      if (channel->DisplayName.isEmpty()) continue;
      text += QLatin1Char(' ') + channel->Identifier() + QLatin1Char('=') + RoundToText(0, channel->PeriodAverage);
    }
  });
  return text;
}

void TPlotChart::FillSeries(TPoints& table, const TDataLines& lines, TDateTime start, TDateTime end) {
  for (int i = 0; i < table.Count(); ++i) {
    TPoint* channel = table[i];
    if (!channel->DisplayName.isEmpty()) FillChannelSeries(*channel, lines, start, end);
  }
}

bool IsHistoryGap(const TDataLines& lines, int i, TDateTime gapSpan) {
  const TDateTime spacing = lines[i + 1]->Time - lines[i]->Time;
  if (spacing <= gapSpan) return false;
  // A history written at a longer plot interval than today's (the interval lowered
  // from an hour to a minute, say) has every line "too far" from the next; only a
  // spacing well beyond its neighbours' is the program having stopped.
  TDateTime neighbour = 0;
  if (i > 0) neighbour = lines[i]->Time - lines[i - 1]->Time;
  if (i + 2 < lines.Count()) {
    const TDateTime after = lines[i + 2]->Time - lines[i + 1]->Time;
    if (after > 0 && (neighbour <= 0 || after < neighbour)) neighbour = after;
  }
  return neighbour <= 0 || spacing > 3 * neighbour;
}

void TPlotChart::FillChannelSeries(TPoint& channel, const TDataLines& lines, TDateTime start, TDateTime end) {
  TLineSeries* series = channel.Series;
  if (!series || channel.FillBusy) return;
  TBusyMark busy(channel.FillBusy);

  TDateTime lowest = Clock().Now();
  TDateTime highest = 0;
  double weights = 0;
  double sum = 0;
  TDateTime previous = 0;
  channel.PeriodAverage = 0;
  series->Clear();

  // The walk runs from the newest line back, so the points come newest first; the
  // breaks are noted as the number of points taken before each.
  std::vector<TPlotPoint> points;
  std::vector<int> breaksBefore;
  bool gapPending = false;
  const bool isTemperature = channel.Letter == QLatin1Char('T');
  const bool isAnalog = channel.Letter == QLatin1Char('A');
  const int number = channel.Number;
  for (int i = lines.Count() - 1; i >= 0; --i) {
    if (closing_) break;
    const TDataLine& line = *lines[i];
    const TDateTime t = line.Time;
    if (previous == 0) previous = t;
    // The program was not running between two lines this far apart: the line of
    // every series breaks there (zero values inside the history do not break it).
    if (gapSpan_ > 0 && i < lines.Count() - 1 && IsHistoryGap(lines, i, gapSpan_)) gapPending = true;
    if (t > end) continue;
    if (t < start) break;
    double v = 0;
    if (isTemperature && number < int(line.Temp.size())) v = line.Temp[size_t(number)];
    else if (isAnalog && number < int(line.Analog.size())) v = line.Analog[size_t(number)];
    if (v == 0) continue;
    if (!std::isfinite(v)) continue;
    if (gapPending && !points.empty()) breaksBefore.push_back(int(points.size()));
    gapPending = false;
    points.push_back({t, v});
    lowest = std::min(lowest, t);
    highest = std::max(highest, t);
    sum += (t - previous) * v;
    weights += t - previous;
    previous = t;
  }
  if (weights != 0) channel.PeriodAverage = sum / weights;

  const int n = int(points.size());
  series->Points.assign(points.rbegin(), points.rend());
  for (auto it = breaksBefore.rbegin(); it != breaksBefore.rend(); ++it) series->Breaks.push_back(n - *it);

  LabelForm = LabelFormForSpan(highest - lowest);
  Pump().ProcessEvents(0);
}

TChartPicture TPlotChart::Picture() const {
  TChartPicture picture;
  picture.Width = width_;
  picture.Height = height_;
  picture.Title = Title;
  picture.LabelForm = LabelForm;
  picture.Start = WindowStart;
  picture.End = WindowEnd;
  picture.Ticks = AxisTicks(WindowStart, WindowEnd, LabelForm);
  for (const auto& s : series_) picture.Series.push_back(s.get());
  return picture;
}

void TPlotChart::SetTitle(const QString& title) {
  Title = title;
  drawing_.TitleChanged(Picture());
}

bool TPlotChart::SaveChartPicture(const QString& picture, QString* why) {
  return drawing_.SaveChartPicture(Picture(), picture, why);
}
