#pragma once

#include <QElapsedTimer>

#include "core/support/runtime.h"

// For tests of the whole program only: a clock that starts at the installed clock's
// time and then runs `rate` times as fast, so that intervals, retry delays and
// timeouts of minutes pass in seconds. The controller's reply timeouts shrink by the
// same factor, so it suits only a simulated controller that answers at once.
class TScaledClock final : public IClock {
 public:
  explicit TScaledClock(double rate);
  TDateTime Now() const override;

 private:
  TDateTime start_;
  double rate_;
  QElapsedTimer elapsed_;
};
