#include "core/plot/column_reduction.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr long long kOutside = std::numeric_limits<long long>::min();
// A point this close to a column's edge (in columns) has its column worked out in
// full; any farther inside, comparing its time with the edges' settles it.
constexpr double kEdge = 1e-6;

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
  const double scale = columns / (x1 - x0), width = (x1 - x0) / columns;
  int i = 0;
  while (i < count) {
    const long long column = ColumnOf(points[i].X, x0, scale, columns);
    int end = i + 1;
    // The lowest and the highest point of the run, tracked without branches (which
    // value is the lowest so far cannot be foreseen).
    int low = i, high = i;
    double lowY = points[i].Y, highY = lowY;
    if (column != kOutside) {
      // The times well inside the column: a run of them needs no division.
      const double inFrom = x0 + (double(column) + kEdge) * width;
      const double inTo = x0 + (double(column) + 1 - kEdge) * width;
      for (; end < count; ++end) {
        const double x = points[end].X;
        if (!(x > inFrom && x < inTo) && ColumnOf(x, x0, scale, columns) != column) break;
        const double y = points[end].Y;
        const bool lower = y < lowY, higher = y > highY;
        low = lower ? end : low;
        lowY = lower ? y : lowY;
        high = higher ? end : high;
        highY = higher ? y : highY;
      }
    }
    if (end - i <= 4) {
      out.insert(out.end(), points + i, points + end);
    } else {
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
