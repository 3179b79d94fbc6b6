#pragma once

#include <QString>

class TRawData;

// The history chart as start-up and the control cycle use it. The chart module
// implements it; without one (no window, or before it exists) nothing is drawn and
// no picture is written.
class IChartLink {
 public:
  virtual ~IChartLink() = default;
  // Creates one series for every temperature and analog channel whose Color is set
  // (start-up has given each configured channel its colour, temperatures first), at
  // width x height pixels.
  virtual void SetupChart(TRawData& /*data*/, int /*width*/, int /*height*/) {}
  // Clears the title and sets it to the one line given.
  virtual void SetTitle(const QString&) {}
  // Draws the chart for the picture's period from the history and saves it to the
  // picture file. False when the picture could not be written.
  virtual bool PlotPeriod(TRawData& /*data*/, const QString& /*picture*/) { return true; }
};
