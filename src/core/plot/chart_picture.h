#pragma once

#include <QString>
#include <vector>

#include "core/plot/line_series.h"
#include "core/support/datetime.h"

// A mark of the bottom axis: where it stands and its label, whose lines are separated
// by a carriage return.
struct TAxisTick {
  TDateTime At = 0;
  QString Label;
};

// Everything the drawing needs for one picture, computed by the core: the drawing
// module only draws it and writes the file.
struct TChartPicture {
  int Width = 600;
  int Height = 450;
  // One line, the period's averages.
  QString Title;
  // The bottom axis' date-time form: "d\rh", "m\rd" or "y\rm" (\r breaks the line).
  QString LabelForm;
  // The bottom axis spans the period's window.
  TDateTime Start = 0;
  TDateTime End = 0;
  std::vector<TAxisTick> Ticks;
  // One per configured channel, in table order, temperatures first. The chart owns
  // them; they stay valid while the chart is not refilled.
  std::vector<const TLineSeries*> Series;
};
