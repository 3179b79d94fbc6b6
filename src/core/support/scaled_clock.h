#pragma once

#include <QElapsedTimer>

#include "core/support/runtime.h"

// For tests of the whole program only: a clock that starts at the installed clock's
// time and then runs `rate` times as fast, so that intervals and retry delays of
// minutes pass in seconds. Server timeouts keep their real length (RealSpan); waits on
// the controller shrink by the same factor down to a tenth of their real length
// (kFastestPeerRate), so a fast run suits only a simulated controller that answers at
// once (bm8036-sim --no-pace).
class TScaledClock final : public IClock {
 public:
  explicit TScaledClock(double rate);
  TDateTime Now() const override;
  double RealRate() const override { return rate_; }
  TDateTime AtRealTime(TDateTime localTime) const override { return start_ + rate_ * (localTime - start_); }

 private:
  TDateTime start_;
  double rate_;
  QElapsedTimer elapsed_;
};
