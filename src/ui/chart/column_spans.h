#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <vector>

// The segments of one line with many values per pixel column, painted as the union of
// their strokes. Each segment's stroke is its rectangle of the pen width with flat
// ends; on kSubColumns vertical lines through every pixel column the strokes' vertical
// extent is merged into one span, and each pixel then takes the share of those spans
// that falls into it (exact vertically, in steps of 1/kSubColumns across). A steep
// segment (sixteen times as tall as wide, as most are in such a line) is taken as
// itself widened across by the pen, noted where it is and widened for all of them at
// once when painted; any other is bounded on each vertical line by the lines through
// its sides. Painting every one of those segments on its own would cover each pixel a
// dozen times; this covers it once. The segments added between two Paint calls must
// form one line of one width that runs left to right: where two of them cross the same
// vertical line, everything between them is taken as covered.
class TColumnSpans {
 public:
  static constexpr int kSubColumns = 8;

  // Only the pixels inside `clip` are painted.
  explicit TColumnSpans(const QRect& clip);

  void Add(QPointF a, QPointF b, double width);
  // Each segment from *first to *last (a line's points in order).
  void AddLine(const QPointF* first, const QPointF* last, double width);
  // Blends `color` into the image (32 bits a pixel, as Format_RGB32) by each pixel's
  // coverage (a fully covered pixel gets exactly the colour) and forgets the segments.
  void Paint(QImage& image, QRgb color);

 private:
  QRect clip_;
  // Per vertical line across the clip: the covered span in image rows, empty while
  // top > bottom.
  std::vector<double> top_, bottom_;
  // The steep segments' spans at the boundaries between lines (boundary m, between
  // lines m - 1 and m, at m + kMaxReach), to be widened by the pen (steepReach_ lines
  // either side) before painting; and the room that widening works in.
  std::vector<double> steepTop_, steepBottom_;
  std::vector<double> leftTop_, rightTop_, leftBottom_, rightBottom_;
  int firstLine_ = 0, lastLine_ = -1;
  int steepFirst_ = 0, steepLast_ = -1, steepReach_ = 0;

  void WidenSteep();
};
