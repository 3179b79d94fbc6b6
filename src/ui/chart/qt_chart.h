#pragma once

#include <QImage>
#include <functional>
#include <memory>

#include "core/plot/chart_link.h"
#include "ui/chart/chart_drawing.h"
#include "ui/chart/gif_writer.h"

// The drawing module behind the chart: the chart into an image, the image as a GIF,
// the GIF replacing the picture file safely (a new file beside it, every byte checked,
// then renamed over the old one). Events are processed after the chart's frame, after
// each line, after the encoding and every few milliseconds while the file is written
// (on a thread of its own), so the program stays responsive.
class TQtChart final : public IChartLink {
 public:
  // The empty chart of start-up and a title changed between pictures are drawn only
  // when a window shows the chart (Shown set).
  void SetupChart(const TChartPicture& chart) override;
  void TitleChanged(const TChartPicture& chart) override;
  bool SaveChartPicture(const TChartPicture& chart, const QString& fileName, QString* why) override;

  // The image of a picture as it would be saved (tests, the window).
  QImage Draw(const TChartPicture& chart) { return drawing_.Draw(chart); }

  // The window's view of the chart: called with every image of the chart as it now
  // stands. For a saved picture it is the GIF's own image (decoded from the bytes
  // written), so the window shows exactly what the file holds.
  std::function<void(const QImage& image)> Shown;

 private:
  void Show(const TChartPicture& chart);
  // The GIF palette of the chart's colours: made for the first picture, and again
  // only when the series' colours change.
  std::shared_ptr<TGifPalette> Palette(const TChartPicture& chart);

  TChartDrawing drawing_;
  std::shared_ptr<TGifPalette> palette_;
};
