/*
 * Checks format_iso and unix_seconds together over a table of millisecond instants; each case
 * carries a label of what it exercises, so a failure names its case.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

namespace vemtra::service::clock {
namespace {

TEST(Clock, WritesUtcWithMillisecondsOrWholeSeconds) {
  using std::chrono::milliseconds;
  struct Case {
    std::int64_t ms_since_epoch;
    Precision precision;
    const char* expected;
    const char* fault;
  };
  const Case cases[] = {
      {1'767'225'600'000, Precision::kMilliseconds, "2026-01-01T00:00:00.000Z",
       "zero milliseconds"},
      {1'767'225'601'234, Precision::kMilliseconds, "2026-01-01T00:00:01.234Z", "milliseconds"},
      {1'767'225'601'999, Precision::kSeconds, "2026-01-01T00:00:01Z", "seconds round down"},
      {951'825'600'005, Precision::kMilliseconds, "2000-02-29T12:00:00.005Z", "leap day, padding"},
  };
  for (const Case& c : cases) {
    const TimePoint t{milliseconds(c.ms_since_epoch)};
    EXPECT_EQ(format_iso(t, c.precision), c.expected) << c.fault;
    // Every case is positive, so integer division here matches the flooring unix_seconds performs;
    // the case ending in 999 ms shows both dropping the fraction.
    EXPECT_EQ(unix_seconds(t), c.ms_since_epoch / 1000) << c.fault;
  }
}

}  // namespace
}  // namespace vemtra::service::clock
