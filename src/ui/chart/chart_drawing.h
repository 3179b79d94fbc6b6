#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <memory>
#include <vector>

#include "core/plot/chart_picture.h"
#include "ui/chart/column_spans.h"

class QCategoryAxis;
class QChart;
class QGraphicsScene;
class QGraphicsTextItem;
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

// A picture in the making: the chart's frame (title, axes, grid, the line at 0) drawn
// into the image by Qt Charts, and every series' line in image pixels, taken from the
// series when the frame was drawn (so the series may change while the lines are being
// painted, one at a time, by TChartDrawing::PaintLine).
struct TChartCanvas {
  struct TPiece {
    std::vector<QPointF> Points;
    // So many values per pixel column that the whole piece is painted as column spans
    // (TColumnSpans) from what the reduction left of each column.
    bool Spanned = false;
    // All its points lie within half a pixel of each other (one reading between two
    // gaps, say), where a stroke has no length to show: painted as a dot of the line's
    // width at the middle of its points instead.
    bool Dot = false;
  };
  struct TLine {
    QRgb Color = 0;
    int Width = 1;
    std::vector<TPiece> Pieces;
  };
  QImage Image;
  // The plot's pixels: the lines are cut to them.
  QRect Clip;
  std::vector<TLine> Lines;
  // The spans of the dense pieces, over the clip, one line after another.
  std::unique_ptr<TColumnSpans> Spans;
};

// Draws charts into images: Qt Charts draws the frame, the lines are painted over it
// here. One chart object is kept and refilled, so a picture costs only its drawing.
// Needs a QApplication (the offscreen platform will do); main thread only.
class TChartDrawing {
 public:
  TChartDrawing();
  ~TChartDrawing();
  TChartDrawing(const TChartDrawing&) = delete;
  TChartDrawing& operator=(const TChartDrawing&) = delete;

  // The chart at picture.Width x picture.Height on white: the title (on further lines,
  // broken between its words, when it is wider than the chart), the bottom axis over
  // the window with the picture's ticks (label lines one under the other), the value
  // axis over the values with a line at 0 when they cross it, and each series in its
  // colour and width, antialiased, broken where the series breaks (a piece of one
  // reading is a dot of the line's width). Long series are cut to what each pixel
  // column shows (ReduceToColumns) and, where several values share a pixel column,
  // painted column by column; `reduce` false strokes every segment between every two
  // points (the tests compare the two).
  QImage Draw(const TChartPicture& picture, bool reduce = true);
  // Draw in steps: the frame and the lines' pixels, then PaintLine for each line.
  TChartCanvas Begin(const TChartPicture& picture, bool reduce = true);
  // Paints line `index` of the canvas onto its image.
  static void PaintLine(TChartCanvas& canvas, size_t index);
  // Where the last picture drawn has its plot, and where a value stands on it, in
  // pixels.
  QRectF PlotArea() const;
  QPointF Position(double x, double y) const;
  // The chart's title as Qt Charts laid out and drew the last one: its text (with any
  // shortening of Qt's own) and place; null before a first title.
  const QGraphicsTextItem* TitleItem() const;

 private:
  void Prepare(const TChartPicture& picture);
  void SetTitle(const TChartPicture& picture);

  std::unique_ptr<QGraphicsScene> scene_;
  QChart* chart_ = nullptr;  // owned by the scene
  QCategoryAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  // The line at 0; the series the axes belong to, so it also gives the value mapping.
  QLineSeries* zeroLine_ = nullptr;
};
