#include "ui/chart/qt_chart.h"

#include <algorithm>

#include "core/support/file_writes.h"
#include "core/support/runtime.h"

void TQtChart::SetupChart(const TChartPicture& chart) { Show(chart); }

void TQtChart::TitleChanged(const TChartPicture& chart) { Show(chart); }

void TQtChart::Show(const TChartPicture& chart) {
  if (Shown) Shown(drawing_.Draw(chart));
}

std::shared_ptr<TGifPalette> TQtChart::Palette(const TChartPicture& chart) {
  std::vector<QRgb> exact = {TChartColors::Background, TChartColors::Text, TChartColors::Axis, TChartColors::Grid,
                             TChartColors::ZeroLine};
  // The text's greys, and each series colour's blends (the title's pairs are drawn in
  // them too).
  std::vector<QRgb> blended = {TChartColors::Text};
  for (const TLineSeries* s : chart.Series) {
    const QRgb color = SeriesQColor(s->Color).rgb();
    exact.push_back(color);
    if (std::find(blended.begin(), blended.end(), color) == blended.end()) blended.push_back(color);
  }
  if (!palette_ || !palette_->Holds(exact, blended)) palette_ = std::make_shared<TGifPalette>(exact, blended);
  return palette_;
}

bool TQtChart::SaveChartPicture(const TChartPicture& chart, const QString& fileName, QString* why) {
  // Events run after the frame and after each line: the canvas holds the lines as
  // they stood, so a picture drawn meanwhile (the window's) leaves this one whole.
  TChartCanvas canvas = drawing_.Begin(chart);
  // Held for the whole save: a picture of other colours saved meanwhile replaces the
  // chart's palette.
  const std::shared_ptr<TGifPalette> palette = Palette(chart);
  Pump().ProcessEvents(0);
  for (size_t i = 0; i < canvas.Lines.size(); ++i) {
    TChartDrawing::PaintLine(canvas, i);
    Pump().ProcessEvents(0);
  }
  const QImage& image = canvas.Image;
  QByteArray gif;
  if (!EncodeGif(image, *palette, gif, why)) {
    if (Shown) Shown(image);
    return false;
  }
  if (Shown) {
    const QImage saved = QImage::fromData(gif, "GIF");
    Shown(saved.isNull() ? image : saved);
  }
  Pump().ProcessEvents(0);
  return ReplaceFileBytes(fileName, gif, why);
}
