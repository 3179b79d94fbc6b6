#include "core/plot/column_reduction.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr long long kOutside = std::numeric_limits<long long>::min();

long long ColumnOf(double x, double x0, double scale, int columns) {
  const double c = std::floor((x - x0) * scale);
  if (!(c >= 0 && c < columns)) return kOutside;
  return static_cast<long long>(c);
}

}  // namespace

std::vector<TPlotPoint> ReduceToColumns(const TPlotPoint* points, int count, double x0, double x1,
                                        int columns) {
  std::vector<TPlotPoint> out;
  if (count <= 0) return out;
  if (columns <= 0 || !(x1 > x0) || !std::isfinite(x1 - x0)) return std::vector<TPlotPoint>(points, points + count);
  out.reserve(size_t(std::min(count, columns * 4 + 16)));
  const double scale = columns / (x1 - x0);
  int i = 0;
  while (i < count) {
    const long long column = ColumnOf(points[i].X, x0, scale, columns);
    int end = i + 1;
    if (column != kOutside) {
      while (end < count && ColumnOf(points[end].X, x0, scale, columns) == column) ++end;
    }
    if (end - i <= 4) {
      out.insert(out.end(), points + i, points + end);
    } else {
      int low = i, high = i;
      for (int k = i + 1; k < end; ++k) {
        if (points[k].Y < points[low].Y) low = k;
        if (points[k].Y > points[high].Y) high = k;
      }
      std::array<int, 4> keep = {i, low < high ? low : high, low < high ? high : low, end - 1};
      int last = -1;
      for (int k : keep) {
        if (k == last) continue;
        out.push_back(points[k]);
        last = k;
      }
    }
    i = end;
  }
  return out;
}
