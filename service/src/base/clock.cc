/*
 * Supplies the system clock as a callable and writes time points as UTC ISO text or as whole Unix
 * seconds, flooring toward the past in both.
 */
#include "base/clock.h"

#include <cstdio>
#include <ctime>

namespace vemtra::service::clock {

Clock wall_clock() {
  return [] { return std::chrono::system_clock::now(); };
}

std::string format_iso(TimePoint t, Precision precision) {
  using std::chrono::floor;
  using std::chrono::milliseconds;
  const auto ms = floor<milliseconds>(t).time_since_epoch().count();
  // The double modulo keeps this in 0..999 for times before the epoch: at -1 ms it gives 999, and
  // secs becomes -1, so the text shows the previous second plus .999.
  const auto ms_of_second = static_cast<int>(((ms % 1000) + 1000) % 1000);
  const std::time_t secs = static_cast<std::time_t>((ms - ms_of_second) / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buf;
  if (precision == Precision::kMilliseconds) {
    std::snprintf(buf, sizeof buf, ".%03d", ms_of_second);
    out += buf;
  }
  return out + "Z";
}

std::int64_t unix_seconds(TimePoint t) {
  return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

}  // namespace vemtra::service::clock
