// Wall-clock times as the service writes them.
#pragma once

#include <cstdint>
#include <string>

namespace vemtra::service::clock {

// Now as "YYYY-MM-DDTHH:MM:SS.mmmZ" (UTC, always milliseconds), so that text
// order is time order for every time the service writes.
std::string iso_now();

// Seconds since the Unix epoch.
std::int64_t unix_now();

}  // namespace vemtra::service::clock
