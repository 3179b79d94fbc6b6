#pragma once

#include "core/plot/chart_link.h"
#include "ui/chart/chart_drawing.h"

// The drawing module behind the chart: the chart into an image, the image as a GIF,
// the GIF replacing the picture file safely (a new file beside it, every byte checked,
// then renamed over the old one). Events are processed after the chart's frame, after
// each line, after the encoding and after the write, so the program stays responsive.
class TQtChart final : public IChartLink {
 public:
  bool SaveChartPicture(const TChartPicture& chart, const QString& fileName, QString* why) override;

  // The image of a picture as it would be saved (tests, the window).
  QImage Draw(const TChartPicture& chart) { return drawing_.Draw(chart); }

 private:
  TChartDrawing drawing_;
};
