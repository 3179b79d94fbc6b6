#pragma once

#include <QColor>
#include <QImage>
#include <memory>
#include <vector>

#include "core/plot/chart_picture.h"

class QCategoryAxis;
class QChart;
class QGraphicsScene;
class QLineSeries;
class QValueAxis;

// The colours of everything on a chart that is not a series line. The GIF writer keeps
// them exact, beside the series colours.
struct TChartColors {
  static constexpr QRgb Background = 0xFFFFFFFF;
  static constexpr QRgb Text = 0xFF000000;
  static constexpr QRgb Axis = 0xFF808080;
  static constexpr QRgb Grid = 0xFFDDDDDD;
  static constexpr QRgb ZeroLine = 0xFF909090;
};

// A series colour (red in the lowest byte, as the channels and the page keep it) as Qt
// takes it: exactly the RGB the status page prints. -1 (no colour of its own) is black.
QColor SeriesQColor(qint32 color);

// Draws charts with Qt Charts into images. One chart object is kept and refilled, so
// a picture costs only its drawing. Needs a QApplication (the offscreen platform will
// do); main thread only.
class TChartDrawing {
 public:
  TChartDrawing();
  ~TChartDrawing();
  TChartDrawing(const TChartDrawing&) = delete;
  TChartDrawing& operator=(const TChartDrawing&) = delete;

  // The chart at picture.Width x picture.Height on white: the title, the bottom axis
  // over the window with the picture's ticks (label lines one under the other), the
  // value axis over the values with a line at 0 when they cross it, and each series in
  // its colour and width, antialiased, broken where the series breaks. Long series are
  // cut to what each pixel column shows (ReduceToColumns); `reduce` false draws every
  // point (the tests compare the two).
  QImage Draw(const TChartPicture& picture, bool reduce = true);
  // Where the last picture drawn has its plot, and where a value stands on it, in
  // pixels.
  QRectF PlotArea() const;
  QPointF Position(double x, double y) const;

 private:
  void Prepare(const TChartPicture& picture);
  QLineSeries* PieceSeries(size_t series, size_t piece);

  std::unique_ptr<QGraphicsScene> scene_;
  QChart* chart_ = nullptr;  // owned by the scene
  QCategoryAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  QLineSeries* zeroLine_ = nullptr;
  // For each series of the picture, one Qt series per piece of its line.
  std::vector<std::vector<QLineSeries*>> pieces_;
};
