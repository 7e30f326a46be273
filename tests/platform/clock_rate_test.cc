// A sped-up real clock: its time of day and its milliseconds run `rate` times as
// fast as the host's, and a sleep of its milliseconds takes that much less.
#include <gtest/gtest.h>

#include "platform/dos/clock.h"

namespace vellomar {

namespace {

int64_t SecondsOfDay(const pc::DateTime& t) { return (t.hour * 60 + t.minute) * 60 + t.second; }

TEST(ClockRateTest, ASpedUpClockRunsThatManyTimesAsFast) {
  auto clock = pc::NewRealClock(600);
  EXPECT_EQ(clock->rate(), 600);
  const pc::DateTime before = clock->Now();
  const uint64_t ms = clock->Millis();
  clock->Sleep(6000);  // six seconds of the clock: 10 ms of the host's
  const uint64_t passed = clock->Millis() - ms;
  EXPECT_GE(passed, 6000u);
  EXPECT_LT(passed, 600000u);  // not a whole host second of it (that would be ten minutes)
  int64_t seconds = SecondsOfDay(clock->Now()) - SecondsOfDay(before);
  if (seconds < 0) seconds += 86400;
  EXPECT_GE(seconds, 5);
}

TEST(ClockRateTest, TheHostClockRunsAtRateOne) { EXPECT_EQ(pc::NewRealClock()->rate(), 1); }

}  // namespace

}  // namespace vellomar
