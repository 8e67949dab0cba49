// The service's time: where "now" comes from, and the one way the service
// writes a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vemtra::service::clock {

using TimePoint = std::chrono::system_clock::time_point;

// Answers the current time: the system clock in the server, a set or moved
// time in tests. Called from any thread.
using Clock = std::function<TimePoint()>;

// The system clock.
Clock wall_clock();

enum class Precision { kMilliseconds, kSeconds };

// `t` in UTC as "YYYY-MM-DDTHH:MM:SS.mmmZ", or "YYYY-MM-DDTHH:MM:SSZ" at
// kSeconds. Every time the service stores has milliseconds, so that text
// order is time order; URL expiries are whole seconds.
std::string format_iso(TimePoint t, Precision precision = Precision::kMilliseconds);

// Seconds since the Unix epoch, rounded down.
std::int64_t unix_seconds(TimePoint t);

}  // namespace vemtra::service::clock
