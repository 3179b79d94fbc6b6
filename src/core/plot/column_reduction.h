#pragma once

#include <vector>

#include "core/plot/line_series.h"

// A line of thousands of points on a few hundred pixels: within one pixel column the
// drawn line only shows where it enters the column, where it leaves it and the lowest
// and the highest value it reaches there. Each run of consecutive points that fall
// into the same column of `columns` columns across [x0, x1] is therefore cut to its
// first, lowest, highest and last point (in their own order, each once), which draws
// the same picture. Points outside the range each count as a column of their own.
// For drawing only: averages take every value.
std::vector<TPlotPoint> ReduceToColumns(const TPlotPoint* points, int count, double x0, double x1,
                                        int columns);
