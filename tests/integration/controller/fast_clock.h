#pragma once

// A wall clock that runs `factor` times faster than real time, for exchanges whose
// length the controller's protocol fixes in seconds (a key press lasts one second):
// against a simulator that answers at once, a menu walk of forty presses then takes
// seconds instead of minutes. Only for an unpaced simulator: the quiet time that a
// reply must keep before it is taken shrinks by the same factor.

#include <QElapsedTimer>

#include "core/support/runtime.h"

class TFastClock : public IClock {
 public:
  TFastClock(TDateTime start, double factor) : start_(start), factor_(factor) { timer_.start(); }
  TDateTime Now() const override { return start_ + timer_.nsecsElapsed() * factor_ / 86400e9; }

 private:
  TDateTime start_;
  double factor_;
  QElapsedTimer timer_;
};
