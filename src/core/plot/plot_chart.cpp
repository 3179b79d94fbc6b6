#include "core/plot/plot_chart.h"

#include <algorithm>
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
      text += QLatin1Char(' ') + channel->Identifier();
      // A channel without a reading in the period has no average: its identifier
      // stands alone (still in its colour, as the legend), where "=0" would read as a
      // measured 0.
      if (channel->Series && !channel->Series->Points.empty())
        text += QLatin1Char('=') + RoundToText(0, channel->PeriodAverage);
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

void TPlotChart::FillChannelSeries(TPoint& channel, const TDataLines& lines, TDateTime start, TDateTime end) {
  TLineSeries* series = channel.Series;
  if (!series || channel.FillBusy) return;
  TBusyMark busy(channel.FillBusy);

  const TDateTime now = Clock().Now();
  channel.PeriodAverage = 0;
  series->Clear();
  // After the close request nothing is walked: the series stays empty.
  TSeriesWalk::TResult walked;
  if (!closing_) walked = WalkFor(channel, lines, start, end);
  if (walked.Weights != 0) channel.PeriodAverage = walked.Sum / walked.Weights;
  series->Points = std::move(walked.Points);
  series->Breaks = std::move(walked.Breaks);

  // A series without points has a negative span.
  LabelForm = LabelFormForSpan(walked.Highest - std::min(now, walked.Lowest));
  Pump().ProcessEvents(0);
}

TSeriesWalk::TResult TPlotChart::WalkFor(TPoint& channel, const TDataLines& lines, TDateTime start, TDateTime end) {
  const auto find = [this, &channel] {
    const auto it = std::find(walkChannels_.begin(), walkChannels_.end(), &channel);
    return it == walkChannels_.end() ? -1 : int(it - walkChannels_.begin());
  };
  int index = walk_ && walk_->Fits(lines, start, end, gapSpan_) ? find() : -1;
  TSeriesWalk::TResult result;
  if (index >= 0) result = walk_->Take(index);
  if (index >= 0 && !result.Taken) return result;

  // A new walk for every channel with a series, so that the channels after this one
  // find their part in it.
  walkChannels_.clear();
  std::vector<TSeriesWalk::TChannel> walked;
  const auto add = [&](const TPoint* p) {
    walkChannels_.push_back(p);
    walked.push_back({TDataLines::Slot(p->Letter.toLatin1(), p->Number)});
  };
  ForEachPlottedTable(data_, [&](TPoints& table) {
    for (int i = 0; i < table.Count(); ++i)
      if (table[i]->Series) add(table[i]);
  });
  if (find() < 0) add(&channel);
  walk_ = std::make_unique<TSeriesWalk>(lines, walked, start, end, gapSpan_);
  return walk_->Take(find());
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
