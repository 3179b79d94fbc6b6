#include "ui/chart/column_spans.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kEmptyTop = std::numeric_limits<double>::max();
constexpr double kEmptyBottom = -std::numeric_limits<double>::max();
// Below this a difference of pixel coordinates is taken as none (a slope over it would
// overflow).
constexpr double kNoLength = 1e-9;

// `color` over `under` at coverage alpha/255, rounded as the raster engine rounds.
QRgb Blend(QRgb color, QRgb under, int alpha) {
  const auto mix = [alpha](int c, int u) {
    const int t = c * alpha + u * (255 - alpha) + 128;
    return (t + (t >> 8)) >> 8;
  };
  return qRgb(mix(qRed(color), qRed(under)), mix(qGreen(color), qGreen(under)), mix(qBlue(color), qBlue(under)));
}

// y = Slope * x + At, the line through one side of a stroke.
struct TEdge {
  double Slope = 0, At = 0;
  static TEdge Through(QPointF p, double slope) { return {slope, p.y() - slope * p.x()}; }
};

}  // namespace

TColumnSpans::TColumnSpans(const QRect& clip)
    : clip_(clip),
      top_(size_t(std::max(0, clip.width())) * kSubColumns, kEmptyTop),
      bottom_(size_t(std::max(0, clip.width())) * kSubColumns, kEmptyBottom),
      firstLine_(int(top_.size())) {}

void TColumnSpans::Add(QPointF a, QPointF b, double width) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  // The points are within the plot's far limits, so the squares stay finite.
  const double length = std::sqrt(dx * dx + dy * dy);
  // A stroke of no length has no flat ends to span: it paints nothing.
  if (!(length > kNoLength) || top_.empty()) return;
  // The stroke is the rectangle a - n, a + n, b + n, b - n. Over its width it is bounded
  // above by the larger of the lines through its two sides that face up (smaller y) and
  // below by the smaller of the two that face down: one long side each (none for a
  // vertical segment) and one end each (none for a level one). Which side faces where
  // follows from the signs of dx and dy alone.
  const double h = width / 2;
  const QPointF n(-dy / length * h, dx / length * h);
  TEdge up[2], down[2];
  int ups = 0, downs = 0;
  if (std::abs(dx) > kNoLength) {
    const double slope = dy / dx;
    // n points down (larger y) for a segment running right.
    const TEdge plus = TEdge::Through(a + n, slope), minus = TEdge::Through(a - n, slope);
    up[ups++] = dx > 0 ? minus : plus;
    down[downs++] = dx > 0 ? plus : minus;
  }
  if (std::abs(dy) > kNoLength) {
    const double slope = -dx / dy;
    // The end at b faces along the segment, the one at a against it.
    const TEdge atA = TEdge::Through(a, slope), atB = TEdge::Through(b, slope);
    up[ups++] = dy < 0 ? atB : atA;
    down[downs++] = dy < 0 ? atA : atB;
  }
  if (ups == 1) up[1] = up[0];
  if (downs == 1) down[1] = down[0];

  const double left = std::min(a.x(), b.x()) - std::abs(n.x());
  const double right = std::max(a.x(), b.x()) + std::abs(n.x());
  // The vertical lines inside the stroke: line k stands at clip.left + (k + 0.5) / kSubColumns.
  const double origin = clip_.left();
  const int count = int(top_.size());
  const double firstLine = std::ceil((left - origin) * kSubColumns - 0.5);
  const double lastLine = std::floor((right - origin) * kSubColumns - 0.5);
  if (!(firstLine < count && lastLine >= 0)) return;
  const int first = std::max(0, int(firstLine));
  const int last = std::min(count - 1, int(lastLine));
  double* tops = top_.data();
  double* bottoms = bottom_.data();
  // Branch-free, so that it vectorizes: where rounding at the stroke's very ends gives
  // a top below the bottom, the line takes an empty span, which covers nothing.
  const double step = 1.0 / kSubColumns, x0 = origin + 0.5 * step;
  for (int k = first; k <= last; ++k) {
    const double x = x0 + k * step;
    const double top = std::max(up[0].Slope * x + up[0].At, up[1].Slope * x + up[1].At);
    const double bottom = std::min(down[0].Slope * x + down[0].At, down[1].Slope * x + down[1].At);
    tops[k] = top < tops[k] ? top : tops[k];
    bottoms[k] = bottom > bottoms[k] ? bottom : bottoms[k];
  }
  firstLine_ = std::min(firstLine_, first);
  lastLine_ = std::max(lastLine_, last);
}

void TColumnSpans::Paint(QImage& image, QRgb color) {
  if (lastLine_ < firstLine_) return;
  color |= 0xFF000000u;
  const int rowFirst = std::max(0, clip_.top());
  const int rowEnd = std::min(image.height(), clip_.bottom() + 1);
  const int columnFirst = firstLine_ / kSubColumns;
  const int columnLast = lastLine_ / kSubColumns;
  // The rows once: scanLine() checks for sharing at every call.
  QRgb* const bits = reinterpret_cast<QRgb*>(image.bits());
  const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
  for (int c = columnFirst; c <= columnLast; ++c) {
    const int x = clip_.left() + c;
    if (x < 0 || x >= image.width()) continue;
    const double* top = top_.data() + size_t(c) * kSubColumns;
    const double* bottom = bottom_.data() + size_t(c) * kSubColumns;
    // The rows any of the column's spans reaches, and those all of them cover whole
    // (cut to the rows around the clip, so that they convert to integers).
    double anyTop = kEmptyTop, anyBottom = kEmptyBottom, allTop = kEmptyBottom, allBottom = kEmptyTop;
    for (int s = 0; s < kSubColumns; ++s) {
      anyTop = std::min(anyTop, top[s]);
      anyBottom = std::max(anyBottom, bottom[s]);
      allTop = std::max(allTop, top[s]);
      allBottom = std::min(allBottom, bottom[s]);
    }
    if (!(anyTop < anyBottom)) continue;
    const auto row = [&](double y) { return std::clamp(y, double(rowFirst - 1), double(rowEnd + 1)); };
    const int yFirst = std::max(rowFirst, int(std::floor(row(anyTop))));
    const int yEnd = std::min(rowEnd, int(std::ceil(row(anyBottom))));
    // Rows [wholeFirst, wholeEnd) are covered on every line.
    const int wholeFirst = int(std::ceil(row(allTop)));
    const int wholeEnd = int(std::floor(row(allBottom)));
    QRgb* pixel = bits + qsizetype(yFirst) * stride + x;
    for (int y = yFirst; y < yEnd; ++y, pixel += stride) {
      if (y >= wholeFirst && y < wholeEnd) {
        *pixel = color;
        continue;
      }
      double covered = 0;
      for (int s = 0; s < kSubColumns; ++s)
        covered += std::max(0.0, std::min(double(y + 1), bottom[s]) - std::max(double(y), top[s]));
      const int alpha = int(covered * (255.0 / kSubColumns) + 0.5);
      if (alpha >= 255) *pixel = color;
      else if (alpha > 0) *pixel = Blend(color, *pixel, alpha);
    }
  }
  std::fill(top_.begin() + firstLine_, top_.begin() + lastLine_ + 1, kEmptyTop);
  std::fill(bottom_.begin() + firstLine_, bottom_.begin() + lastLine_ + 1, kEmptyBottom);
  firstLine_ = int(top_.size());
  lastLine_ = -1;
}
