// The fast clock of --clock-rate and the spans measured on it: server timeouts in real
// time (RealSpan), waits on the controller never faster than kFastestPeerRate times
// real time (TWaitSpan), the clock moved by the test so nothing here waits.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "core/support/runtime.h"
#include "core/support/scaled_clock.h"
#include "core/support/wait_span.h"
#include "support/test_clock.h"

namespace {

TEST(SupportFastClock, ServerTimeoutsAreRealTimeAtEveryRate) {
  TTestClock clock(45000);
  const struct {
    double rate;
    TDateTime real;  // of an hour of the clock
  } cases[] = {{0, kOneHour}, {1, kOneHour}, {10, kOneHour / 10}, {1000, kOneHour / 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    TFastClock fast(clock, c.rate);
    ScopedServices installed(&fast, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(RealSpan(kOneHour), c.real);
  }
}

// A file written a second of real time after the fast clock started is a thousand
// seconds younger than the start on that clock, so that its age counts as the
// intervals it is held to do.
TEST(SupportFastClock, FileStampsCountOnTheFastClock) {
  TTestClock clock(45000);
  ScopedServices start(&clock, nullptr, nullptr);
  TScaledClock scaled(1000);
  EXPECT_EQ(scaled.RealRate(), 1000);
  EXPECT_NEAR(scaled.AtRealTime(45000 + kOneSecond), 45000 + 1000 * kOneSecond, kOneSecond / 100);
  EXPECT_NEAR(scaled.AtRealTime(45000 - kOneSecond), 45000 - 1000 * kOneSecond, kOneSecond / 100);
  EXPECT_EQ(clock.AtRealTime(45000 + kOneSecond), 45000 + kOneSecond);
}

// A one-second reply wait: at rate 10 or less it ends after a second of the clock, at
// rate 1000 only once a tenth of a second of real time has passed as well.
TEST(SupportFastClock, WaitsOnTheControllerRunAtMostTenTimesAsFast) {
  TTestClock clock(45000);
  for (const double rate : {0.0, 1.0, 10.0}) {
    SCOPED_TRACE(rate);
    TFastClock fast(clock, rate);
    ScopedServices installed(&fast, nullptr, nullptr);
    TWaitSpan span;
    clock.AdvanceMs(1000);
    EXPECT_NEAR(span.Passed(), kOneSecond, kOneSecond * 1e-6);
  }
  TFastClock fast(clock, 1000);
  ScopedServices installed(&fast, nullptr, nullptr);
  QElapsedTimer real;
  real.start();
  TWaitSpan span;
  clock.AdvanceMs(1000);
  const TDateTime passed = span.Passed();
  // At most ten times the real time it has been waiting.
  EXPECT_LE(passed, kFastestPeerRate * (double(real.nsecsElapsed()) / 86400e9) * (1 + 1e-9));
  // And the whole of the clock's second once a tenth of one has really passed.
  while (real.elapsed() < 110) Pump().ProcessEvents(20);
  EXPECT_NEAR(span.Passed(), kOneSecond, kOneSecond * 1e-6);
}

}  // namespace
