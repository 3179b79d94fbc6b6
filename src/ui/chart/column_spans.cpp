#include "ui/chart/column_spans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr float kEmptyTop = std::numeric_limits<float>::max();
constexpr float kEmptyBottom = -std::numeric_limits<float>::max();

// `color` over `under` at coverage alpha/255, rounded as the raster engine rounds.
QRgb Blend(QRgb color, QRgb under, int alpha) {
  const auto mix = [alpha](int c, int u) {
    const int t = c * alpha + u * (255 - alpha) + 128;
    return (t + (t >> 8)) >> 8;
  };
  return qRgb(mix(qRed(color), qRed(under)), mix(qGreen(color), qGreen(under)), mix(qBlue(color), qBlue(under)));
}

}  // namespace

TColumnSpans::TColumnSpans(const QRect& clip)
    : clip_(clip),
      top_(size_t(std::max(0, clip.width())) * kSubColumns, kEmptyTop),
      bottom_(size_t(std::max(0, clip.width())) * kSubColumns, kEmptyBottom),
      firstLine_(int(top_.size())) {}

void TColumnSpans::Add(QPointF a, QPointF b, double width) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  const double length = std::hypot(dx, dy);
  // A stroke of no length has no flat ends to span: it paints nothing.
  if (!(length > 1e-9) || top_.empty()) return;
  const double nx = -dy / length * width / 2;
  const double ny = dx / length * width / 2;
  const std::array<QPointF, 4> corner = {QPointF(a.x() + nx, a.y() + ny), QPointF(b.x() + nx, b.y() + ny),
                                         QPointF(b.x() - nx, b.y() - ny), QPointF(a.x() - nx, a.y() - ny)};
  double left = corner[0].x(), right = left;
  for (const QPointF& p : corner) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
  }
  // The vertical lines inside the stroke: line k stands at clip.left + (k + 0.5) / kSubColumns.
  const double origin = clip_.left();
  const int count = int(top_.size());
  const int first = std::max(0, int(std::ceil((left - origin) * kSubColumns - 0.5)));
  const int last = std::min(count - 1, int(std::floor((right - origin) * kSubColumns - 0.5)));
  const float lowest = float(clip_.top()) - 1;
  const float highest = float(clip_.bottom()) + 2;
  for (int k = first; k <= last; ++k) {
    const double x = origin + (k + 0.5) / kSubColumns;
    double top = std::numeric_limits<double>::max(), bottom = -top;
    for (size_t e = 0; e < corner.size(); ++e) {
      const QPointF& p = corner[e];
      const QPointF& q = corner[(e + 1) % corner.size()];
      if (p.x() == q.x() || x < std::min(p.x(), q.x()) || x > std::max(p.x(), q.x())) continue;
      const double y = p.y() + (x - p.x()) * (q.y() - p.y()) / (q.x() - p.x());
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    if (top > bottom) continue;
    top_[size_t(k)] = std::min(top_[size_t(k)], std::clamp(float(top), lowest, highest));
    bottom_[size_t(k)] = std::max(bottom_[size_t(k)], std::clamp(float(bottom), lowest, highest));
    firstLine_ = std::min(firstLine_, k);
    lastLine_ = std::max(lastLine_, k);
  }
}

void TColumnSpans::Paint(QImage& image, QRgb color) {
  if (lastLine_ < firstLine_) return;
  color |= 0xFF000000u;
  const int rowFirst = std::max(0, clip_.top());
  const int rowEnd = std::min(image.height(), clip_.bottom() + 1);
  const int columnFirst = firstLine_ / kSubColumns;
  const int columnLast = lastLine_ / kSubColumns;
  for (int c = columnFirst; c <= columnLast; ++c) {
    const int x = clip_.left() + c;
    const size_t line0 = size_t(c) * kSubColumns;
    if (x < 0 || x >= image.width()) continue;
    // The rows any of the column's spans reaches, and those all of them cover whole.
    float anyTop = kEmptyTop, anyBottom = kEmptyBottom, allTop = kEmptyBottom, allBottom = kEmptyTop;
    for (size_t s = line0; s < line0 + kSubColumns; ++s) {
      anyTop = std::min(anyTop, top_[s]);
      anyBottom = std::max(anyBottom, bottom_[s]);
      allTop = std::max(allTop, top_[s]);
      allBottom = std::min(allBottom, bottom_[s]);
    }
    if (anyTop > anyBottom) continue;
    const int yFirst = std::max(rowFirst, int(std::floor(anyTop)));
    const int yEnd = std::min(rowEnd, int(std::ceil(anyBottom)));
    for (int y = yFirst; y < yEnd; ++y) {
      QRgb* pixel = reinterpret_cast<QRgb*>(image.scanLine(y)) + x;
      if (float(y) >= allTop && float(y + 1) <= allBottom) {
        *pixel = color;
        continue;
      }
      float covered = 0;
      for (size_t s = line0; s < line0 + kSubColumns; ++s)
        covered += std::max(0.0f, std::min(float(y + 1), bottom_[s]) - std::max(float(y), top_[s]));
      const int alpha = int(covered * (255.0f / kSubColumns) + 0.5f);
      if (alpha >= 255) *pixel = color;
      else if (alpha > 0) *pixel = Blend(color, *pixel, alpha);
    }
  }
  std::fill(top_.begin() + firstLine_, top_.begin() + lastLine_ + 1, kEmptyTop);
  std::fill(bottom_.begin() + firstLine_, bottom_.begin() + lastLine_ + 1, kEmptyBottom);
  firstLine_ = int(top_.size());
  lastLine_ = -1;
}
