#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

#include "core/support/datetime.h"

// One point of a chart line: a date-time and a value.
struct TPlotPoint {
  TDateTime X = 0;
  double Y = 0;
  bool operator==(const TPlotPoint&) const = default;
};

// The line of one channel as the chart draws it: plain data, owned by the chart; the
// channel only refers to it (TPoint::Series).
class TLineSeries {
 public:
  // The channel's identifier ("T1", "A2").
  QString Title;
  // Red in the lowest byte, then green, then blue (as TPoint::Color).
  qint32 Color = 0;
  // Pen width in pixels: 3 for temperatures, 1 for analog inputs.
  int Width = 1;
  // The points in the order they are drawn (oldest first after a fill).
  std::vector<TPlotPoint> Points;
  // Where the line breaks: each entry is the index of a point that is not joined to
  // the one before it (the history has a gap there). Ascending, never 0.
  std::vector<int> Breaks;

  void Clear() {
    Points.clear();
    Breaks.clear();
  }
  // The pieces of the line as [begin, end) index ranges into Points.
  std::vector<std::pair<int, int>> Pieces() const;
};
