#include "core/history/data_lines.h"

TDateTime TDataLines::LatestTime() const {
  const int n = Count();
  return n > 0 ? Item(n - 1)->Time : 0.0;
}
