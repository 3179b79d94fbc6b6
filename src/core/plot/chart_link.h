#pragma once

#include <QString>

#include "core/plot/chart_picture.h"

// The drawing module as the chart (TPlotChart) uses it: it gets plain series data and
// draws it; it never sees the data set. Without one (a run that is told not to draw)
// there is no chart and no picture is written.
class IChartLink {
 public:
  virtual ~IChartLink() = default;
  // Start-up has made the chart's series (no points yet): the window may show it.
  virtual void SetupChart(const TChartPicture& /*chart*/) {}
  // The title changed without a new picture (the control cycle's between pictures):
  // the window may show the chart with it.
  virtual void TitleChanged(const TChartPicture& /*chart*/) {}
  // Draws the chart at chart.Width x chart.Height on white and replaces the picture
  // file with it (GIF). False, with the system's reason in *why when given, when the
  // picture could not be written; the old file then stays whole.
  virtual bool SaveChartPicture(const TChartPicture& chart, const QString& fileName, QString* why) = 0;
};
