#include "core/support/scaled_clock.h"

TScaledClock::TScaledClock(double rate) : start_(Clock().Now()), rate_(rate) { elapsed_.start(); }

TDateTime TScaledClock::Now() const { return start_ + rate_ * double(elapsed_.nsecsElapsed()) / 86400e9; }
