#include "ui/chart/column_spans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr double kEmptyTop = std::numeric_limits<double>::max();
constexpr double kEmptyBottom = -std::numeric_limits<double>::max();
// Below this a difference of pixel coordinates is taken as none (a slope over it would
// overflow).
constexpr double kNoLength = 1e-9;
// A segment at least this many times as tall as it is wide is steep.
constexpr double kSteep = 16;
// The widest pen (in lines either side) whose steep strokes are widened in one pass.
constexpr int kMaxReach = 64;

// floor, ceil and round to the nearest (halves up) of a value well within the range of
// int, without a call into the library.
int Floor(double v) {
  const int i = int(v);
  return i - (v < i ? 1 : 0);
}
int Ceil(double v) {
  const int i = int(v);
  return i + (v > i ? 1 : 0);
}
int Round(double v) { return Floor(v + 0.5); }

// Ascending, without branches: a sorting network (Batcher's, 19 exchanges for eight).
template <size_t N>
void SortLines(std::array<double, N>& v) {
  static_assert(N == 8);
  constexpr int pairs[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {1, 2}, {5, 6},
                              {0, 4}, {3, 7}, {1, 5}, {2, 6}, {1, 4}, {3, 6}, {2, 4}, {3, 5}, {3, 4}};
  for (const auto& p : pairs) {
    const double a = v[size_t(p[0])], b = v[size_t(p[1])];
    v[size_t(p[0])] = std::min(a, b);
    v[size_t(p[1])] = std::max(a, b);
  }
}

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
      steepTop_(top_.size() + 1 + 2 * kMaxReach, kEmptyTop),
      steepBottom_(top_.size() + 1 + 2 * kMaxReach, kEmptyBottom),
      firstLine_(int(top_.size())),
      steepFirst_(int(top_.size()) + kMaxReach + 1),
      steepLast_(-kMaxReach - 1) {}

void TColumnSpans::WidenSteep() {
  if (steepLast_ < steepFirst_) return;
  // Line k takes the highest top and the lowest bottom noted at the boundaries within
  // the pen's reach r: boundaries k - r + 1 to k + r (boundary m lies between lines
  // m - 1 and m). The running extremes over blocks of 2r boundaries, from the left and
  // from the right, give each window in two looks (van Herk, Gil and Werman); the
  // boundaries around the noted ones count as empty, so that every window is whole.
  const int r = steepReach_;
  const int count = int(top_.size());
  const int first = std::max(0, steepFirst_ - r), last = std::min(count - 1, steepLast_ + r - 1);
  if (first <= last) {
    const int window = 2 * r;
    const int boundary0 = first - r + 1;  // the boundary at place 0
    const int places = last - first + window;
    for (std::vector<double>* v : {&leftTop_, &rightTop_, &leftBottom_, &rightBottom_}) v->resize(size_t(places));
    const auto noted = [&](int place, const std::vector<double>& values, double empty) {
      const int m = boundary0 + place;
      return m >= steepFirst_ && m <= steepLast_ ? values[size_t(m + kMaxReach)] : empty;
    };
    for (int start = 0; start < places; start += window) {
      const int end = std::min(places, start + window);
      double t = kEmptyTop, b = kEmptyBottom;
      for (int i = start; i < end; ++i) {
        leftTop_[size_t(i)] = t = std::min(t, noted(i, steepTop_, kEmptyTop));
        leftBottom_[size_t(i)] = b = std::max(b, noted(i, steepBottom_, kEmptyBottom));
      }
      t = kEmptyTop;
      b = kEmptyBottom;
      for (int i = end - 1; i >= start; --i) {
        rightTop_[size_t(i)] = t = std::min(t, noted(i, steepTop_, kEmptyTop));
        rightBottom_[size_t(i)] = b = std::max(b, noted(i, steepBottom_, kEmptyBottom));
      }
    }
    for (int k = first; k <= last; ++k) {
      const size_t from = size_t(k - first), to = from + size_t(window) - 1;
      top_[size_t(k)] = std::min(top_[size_t(k)], std::min(rightTop_[from], leftTop_[to]));
      bottom_[size_t(k)] = std::max(bottom_[size_t(k)], std::max(rightBottom_[from], leftBottom_[to]));
    }
    firstLine_ = std::min(firstLine_, first);
    lastLine_ = std::max(lastLine_, last);
  }
  std::fill(steepTop_.begin() + steepFirst_ + kMaxReach, steepTop_.begin() + steepLast_ + kMaxReach + 1, kEmptyTop);
  std::fill(steepBottom_.begin() + steepFirst_ + kMaxReach, steepBottom_.begin() + steepLast_ + kMaxReach + 1,
            kEmptyBottom);
  steepFirst_ = count + kMaxReach + 1;
  steepLast_ = -kMaxReach - 1;
  steepReach_ = 0;
}

void TColumnSpans::Add(QPointF a, QPointF b, double width) {
  const QPointF line[2] = {a, b};
  AddLine(line, line + 1, width);
}

void TColumnSpans::AddLine(const QPointF* first, const QPointF* last, double width) {
  if (top_.empty()) return;
  const double h = width / 2;
  // The pen's reach in lines either side, for the steep segments.
  const int reach = h * kSubColumns <= kMaxReach ? Round(h * kSubColumns) : kMaxReach + 1;
  const double origin = clip_.left();
  const int count = int(top_.size());
  const double step = 1.0 / kSubColumns, x0 = origin + 0.5 * step;
  double* tops = top_.data();
  double* bottoms = bottom_.data();
  for (const QPointF* p = first; p < last; ++p) {
    const QPointF a = p[0], b = p[1];
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // The points are within the plot's far limits, so the squares stay finite.
    const double length = std::sqrt(dx * dx + dy * dy);
    // A stroke of no length has no flat ends to span: it paints nothing.
    if (!(length > kNoLength)) continue;
    // A steep stroke is within a tenth of a pixel of the segment widened across by
    // the pen alone. Each stretch of it nearest to a boundary between two lines is
    // noted at that boundary (a sixteenth of a pixel off at most) and widened in
    // Paint, all at once, to the lines within the pen's reach.
    if (std::abs(dy) >= kSteep * std::abs(dx) && reach >= 1 && reach <= kMaxReach) {
      const bool rightward = a.x() <= b.x();
      const QPointF& l = rightward ? a : b;
      const QPointF& r = rightward ? b : a;
      const double ul = (l.x() - origin) * kSubColumns, ur = (r.x() - origin) * kSubColumns;
      if (!(ur > -kMaxReach - 1 && ul < count + kMaxReach + 1)) continue;
      const double perLine = ur > ul ? (r.y() - l.y()) / (ur - ul) : 0;
      const int mFirst = std::max(-kMaxReach, Round(ul));
      const int mLast = std::min(count + kMaxReach, Round(ur));
      for (int m = mFirst; m <= mLast; ++m) {
        const double u0 = std::max(ul, m - 0.5), u1 = std::min(ur, m + 0.5);
        const double y0 = ur > ul ? l.y() + (u0 - ul) * perLine : l.y();
        const double y1 = ur > ul ? l.y() + (u1 - ul) * perLine : r.y();
        const size_t at = size_t(m + kMaxReach);
        steepTop_[at] = std::min(steepTop_[at], std::min(y0, y1));
        steepBottom_[at] = std::max(steepBottom_[at], std::max(y0, y1));
      }
      if (mFirst <= mLast) {
        steepFirst_ = std::min(steepFirst_, mFirst);
        steepLast_ = std::max(steepLast_, mLast);
        steepReach_ = std::max(steepReach_, reach);
      }
      continue;
    }
    // The stroke is the rectangle a - n, a + n, b + n, b - n. Over its width it is
    // bounded above by the larger of the lines through its two sides that face up
    // (smaller y) and below by the smaller of the two that face down: one long side
    // each (none for a vertical segment) and one end each (none for a level one).
    // Which side faces where follows from the signs of dx and dy alone.
    const double across = h / length;
    const QPointF n(-dy * across, dx * across);
    const bool sloped = std::abs(dx) > kNoLength, tilted = std::abs(dy) > kNoLength;
    // One division for both slopes where there are both.
    const double inverse = sloped && tilted ? 1 / (dx * dy) : 0;
    TEdge up[2], down[2];
    if (sloped) {
      const double slope = tilted ? dy * dy * inverse : 0;
      // n points down (larger y) for a segment running right.
      const TEdge plus = TEdge::Through(a + n, slope), minus = TEdge::Through(a - n, slope);
      up[0] = dx > 0 ? minus : plus;
      down[0] = dx > 0 ? plus : minus;
    }
    if (tilted) {
      const double slope = sloped ? -dx * dx * inverse : 0;
      // The end at b faces along the segment, the one at a against it.
      const TEdge atA = TEdge::Through(a, slope), atB = TEdge::Through(b, slope);
      up[1] = dy < 0 ? atB : atA;
      down[1] = dy < 0 ? atA : atB;
    }
    if (!sloped) {
      up[0] = up[1];
      down[0] = down[1];
    } else if (!tilted) {
      up[1] = up[0];
      down[1] = down[0];
    }

    // The vertical lines inside the stroke: line k stands at clip.left + (k + 0.5) / kSubColumns.
    const double left = std::min(a.x(), b.x()) - std::abs(n.x());
    const double right = std::max(a.x(), b.x()) + std::abs(n.x());
    const double firstLine = (left - origin) * kSubColumns - 0.5;
    const double lastLine = (right - origin) * kSubColumns - 0.5;
    if (!(firstLine < count && lastLine >= 0)) continue;
    // Within [-1, count] the conversions truncate as ceil and floor would.
    const double from = std::max(firstLine, -1.0), to = std::min(lastLine, double(count));
    const int begin = std::max(0, int(from) + (from > int(from) ? 1 : 0));
    const int end = std::min(count - 1, int(to) - (to < int(to) ? 1 : 0));
    // Branch-free, so that it vectorizes: where rounding at the stroke's very ends
    // gives a top below the bottom, the line takes an empty span, which covers nothing.
    for (int k = begin; k <= end; ++k) {
      const double x = x0 + k * step;
      const double top = std::max(up[0].Slope * x + up[0].At, up[1].Slope * x + up[1].At);
      const double bottom = std::min(down[0].Slope * x + down[0].At, down[1].Slope * x + down[1].At);
      tops[k] = top < tops[k] ? top : tops[k];
      bottoms[k] = bottom > bottoms[k] ? bottom : bottoms[k];
    }
    if (begin <= end) {
      firstLine_ = std::min(firstLine_, begin);
      lastLine_ = std::max(lastLine_, end);
    }
  }
}

void TColumnSpans::Paint(QImage& image, QRgb color) {
  WidenSteep();
  if (lastLine_ < firstLine_) return;
  color |= 0xFF000000u;
  const int rowFirst = std::max(0, clip_.top());
  const int rowEnd = std::min(image.height(), clip_.bottom() + 1);
  const int columnFirst = firstLine_ / kSubColumns;
  const int columnLast = lastLine_ / kSubColumns;
  // The rows once: scanLine() checks for sharing at every call.
  QRgb* const bits = reinterpret_cast<QRgb*>(image.bits());
  const qsizetype stride = image.bytesPerLine() / qsizetype(sizeof(QRgb));
  // Rows beyond these are not painted: every span is cut to them, so that a line
  // without a span can stand below them all.
  const double above = rowFirst - 1, below = rowEnd + 1;
  for (int c = columnFirst; c <= columnLast; ++c) {
    const int x = clip_.left() + c;
    if (x < 0 || x >= image.width()) continue;
    // A row's coverage is the sum over the lines of their span's share of it, which
    // is the sum of min(1, max(0, bottom - y)) less the sum of the same for the tops
    // (a line without a span has both below the rows): each sum, its values sorted,
    // is taken for row after row with a pointer that only moves on.
    std::array<double, kSubColumns> tops, bottoms;
    double anyBottom = above;
    for (int s = 0; s < kSubColumns; ++s) {
      const double t = top_[size_t(c) * kSubColumns + size_t(s)], b = bottom_[size_t(c) * kSubColumns + size_t(s)];
      const bool spanned = t < b;
      tops[size_t(s)] = spanned ? std::clamp(t, above, below) : below;
      bottoms[size_t(s)] = spanned ? std::clamp(b, above, below) : below;
      if (spanned) anyBottom = std::max(anyBottom, bottoms[size_t(s)]);
    }
    SortLines(tops);
    SortLines(bottoms);
    if (!(tops[0] < anyBottom)) continue;
    const int yFirst = std::max(rowFirst, Floor(tops[0]));
    const int yEnd = std::min(rowEnd, Ceil(anyBottom));
    // Rows [wholeFirst, wholeEnd) are covered on every line.
    const int wholeFirst = std::max(yFirst, Ceil(tops[kSubColumns - 1]));
    const int wholeEnd = std::min(yEnd, Floor(bottoms[0]));
    size_t topPast = 0, topInto = 0, bottomPast = 0, bottomInto = 0;
    const auto share = [](const std::array<double, kSubColumns>& v, size_t& past, size_t& into, double y) {
      while (past < v.size() && v[past] <= y) ++past;
      if (into < past) into = past;
      while (into < v.size() && v[into] < y + 1) ++into;
      double sum = double(v.size() - into);
      for (size_t s = past; s < into; ++s) sum += v[s] - y;
      return sum;
    };
    const auto partial = [&](int y) {
      const double covered = share(bottoms, bottomPast, bottomInto, y) - share(tops, topPast, topInto, y);
      const int alpha = int(covered * (255.0 / kSubColumns) + 0.5);
      QRgb& pixel = bits[qsizetype(y) * stride + x];
      if (alpha >= 255) pixel = color;
      else if (alpha > 0) pixel = Blend(color, pixel, alpha);
    };
    int y = yFirst;
    for (; y < std::min(wholeFirst, yEnd); ++y) partial(y);
    if (wholeFirst < wholeEnd) {
      for (QRgb* pixel = bits + qsizetype(wholeFirst) * stride + x; y < wholeEnd; ++y, pixel += stride) *pixel = color;
    }
    for (; y < yEnd; ++y) partial(y);
  }
  std::fill(top_.begin() + firstLine_, top_.begin() + lastLine_ + 1, kEmptyTop);
  std::fill(bottom_.begin() + firstLine_, bottom_.begin() + lastLine_ + 1, kEmptyBottom);
  firstLine_ = int(top_.size());
  lastLine_ = -1;
}
