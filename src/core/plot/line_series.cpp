#include "core/plot/line_series.h"

std::vector<std::pair<int, int>> TLineSeries::Pieces() const {
  std::vector<std::pair<int, int>> pieces;
  int begin = 0;
  for (int b : Breaks) {
    if (b > begin && b < int(Points.size())) {
      pieces.emplace_back(begin, b);
      begin = b;
    }
  }
  if (begin < int(Points.size())) pieces.emplace_back(begin, int(Points.size()));
  return pieces;
}
