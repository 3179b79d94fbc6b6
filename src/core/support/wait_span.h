#pragma once

#include <QElapsedTimer>
#include <algorithm>

#include "core/support/datetime.h"
#include "core/support/runtime.h"

// The time a wait has lasted on the wall clock (Clock()), counting only the clock's
// forward steps. The clock is local time, so it goes back an hour when daylight saving
// time ends, and a corrected clock may step either way: a step back must not stretch
// a one-second reply wait into an hour of a stuck link. A step forward ends the wait
// early, once, which costs one poll. Every timed wait of the program measures itself
// with it. Main thread only.
//
// With a clock faster than kFastestPeerRate (--clock-rate) a wait counts no faster than
// that rate of real time: the waits measured here are on the controller, which
// answers in real time.
class TWaitSpan {
 public:
  TWaitSpan() : last_(Clock().Now()), capped_(Clock().RealRate() > kFastestPeerRate) {
    if (capped_) real_.start();
  }

  // Reads the clock; the time passed since construction, in days.
  TDateTime Passed() {
    const TDateTime now = Clock().Now();
    if (now > last_) passed_ += now - last_;
    last_ = now;
    if (capped_) return std::min(passed_, kFastestPeerRate * double(real_.nsecsElapsed()) / 86400e9);
    return passed_;
  }

 private:
  TDateTime last_;
  TDateTime passed_ = 0;
  bool capped_;
  QElapsedTimer real_;
};
