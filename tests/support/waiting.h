#pragma once

#include <functional>

#include "core/support/text_forms.h"

// Waits (responsively: the installed pump runs) until `done` holds or about `ms`
// milliseconds passed; returns whether it holds.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 2000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (done()) return true;
    Delay(5);
  }
  return done();
}
