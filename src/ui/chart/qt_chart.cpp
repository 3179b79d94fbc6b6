#include "ui/chart/qt_chart.h"

#include "core/support/file_writes.h"
#include "core/support/runtime.h"
#include "ui/chart/gif_writer.h"

void TQtChart::SetupChart(const TChartPicture& chart) { Show(chart); }

void TQtChart::TitleChanged(const TChartPicture& chart) { Show(chart); }

void TQtChart::Show(const TChartPicture& chart) {
  if (Shown) Shown(drawing_.Draw(chart));
}

bool TQtChart::SaveChartPicture(const TChartPicture& chart, const QString& fileName, QString* why) {
  // Events run after the frame and after each line: the canvas holds the lines as
  // they stood, so a picture drawn meanwhile (the window's) leaves this one whole.
  TChartCanvas canvas = drawing_.Begin(chart);
  Pump().ProcessEvents(0);
  for (size_t i = 0; i < canvas.Lines.size(); ++i) {
    TChartDrawing::PaintLine(canvas, i);
    Pump().ProcessEvents(0);
  }
  const QImage& image = canvas.Image;
  std::vector<QRgb> exact = {TChartColors::Background, TChartColors::Text, TChartColors::Axis,
                             TChartColors::Grid, TChartColors::ZeroLine};
  for (const TLineSeries* s : chart.Series) exact.push_back(SeriesQColor(s->Color).rgb());
  QByteArray gif;
  if (!EncodeGif(image, exact, gif, why)) {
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
