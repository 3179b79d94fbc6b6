#pragma once

#include "core/support/datetime.h"
#include "core/support/runtime.h"

// The time a wait has lasted on the wall clock (Clock()), counting only the clock's
// forward steps. The clock is local time, so it goes back an hour when daylight saving
// time ends, and a corrected clock may step either way: a step back must not stretch
// a one-second reply wait into an hour of a stuck link. A step forward ends the wait
// early, once, which costs one poll. Every timed wait of the program measures itself
// with it. Main thread only.
class TWaitSpan {
 public:
  TWaitSpan() : last_(Clock().Now()) {}

  // Reads the clock; the time passed since construction, in days.
  TDateTime Passed() {
    const TDateTime now = Clock().Now();
    if (now > last_) passed_ += now - last_;
    last_ = now;
    return passed_;
  }

 private:
  TDateTime last_;
  TDateTime passed_ = 0;
};
