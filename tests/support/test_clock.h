#pragma once

// The clocks and the event pump a test installs in place of the real ones.

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <vector>

#include "core/support/runtime.h"
#include "core/support/text_forms.h"

// The local time now as a date-time: a test clock that starts here agrees with real
// file stamps (modification times).
inline TDateTime RealNow() { return FromQDateTime(QDateTime::currentDateTime()); }

// A clock that moves only when the test (or its TTestPump) moves it.
class TTestClock final : public IClock {
 public:
  explicit TTestClock(TDateTime now) : now_(now) {}
  TDateTime Now() const override { return now_; }
  void Set(TDateTime now) { now_ = now; }
  void AdvanceMs(double ms) { now_ += ms / 86400000.0; }

 private:
  TDateTime now_;
};

// A pump that records each pass instead of waiting, and with a clock advances it.
class TTestPump final : public IEventPump {
 public:
  // Records the passes only; time does not move.
  TTestPump() = default;
  // Each pass moves the clock by stepMs, or by the whole bound when stepMs < 0.
  TTestPump(TTestClock& clock, double stepMs) : clock_(&clock), stepMs_(stepMs) {}
  void ProcessEvents(int maxWaitMs) override {
    bounds.push_back(maxWaitMs);
    if (onPass) onPass(int(bounds.size()));
    if (clock_) clock_->AdvanceMs(stepMs_ < 0 ? double(std::max(maxWaitMs, 0)) : stepMs_);
  }
  void Wake() override {}
  int Passes() const { return int(bounds.size()); }

  // The wait bound of every pass, in order.
  std::vector<int> bounds;
  std::function<void(int pass)> onPass;

 private:
  TTestClock* clock_ = nullptr;
  double stepMs_ = 0;
};

// A wall clock for tests against a real device or the simulator: it runs with real
// time, or `rate` times as fast, so waits for replies end as they would; a test jumps
// it forward between ticks. A fast clock suits only an unpaced simulator: the quiet
// time a reply must keep before it is taken shrinks by the same factor.
class TRunningClock final : public IClock {
 public:
  explicit TRunningClock(TDateTime start = RealNow(), double rate = 1) : base_(start), rate_(rate) {
    elapsed_.start();
  }
  TDateTime Now() const override { return base_ + rate_ * double(elapsed_.nsecsElapsed()) / 86400e9; }
  void JumpSeconds(double seconds) { base_ += seconds / 86400.0; }
  void SetRate(double rate) {
    base_ = Now();
    elapsed_.restart();
    rate_ = rate;
  }

 private:
  TDateTime base_;
  double rate_;
  QElapsedTimer elapsed_;
};

// A test's clock as the fast clock of --clock-rate shows itself: it reads `clock`,
// which the test moves, and says that it runs `rate` times as fast as real time, so
// that what must stay real time (server timeouts, waits on the controller) can be
// shown without waiting for it.
class TFastClock final : public IClock {
 public:
  TFastClock(const IClock& clock, double rate) : clock_(clock), rate_(rate) {}
  TDateTime Now() const override { return clock_.Now(); }
  double RealRate() const override { return rate_; }

 private:
  const IClock& clock_;
  double rate_;
};
