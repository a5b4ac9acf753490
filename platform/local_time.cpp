/*
 * Converts a count of seconds since the epoch into local calendar fields through localtime_r.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

LocalTime local_time_of(long long seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // On failure every field is returned as 0.
  if (!localtime_r(&t, &parts)) return {};
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

LocalTime local_now() {
  return local_time_of(static_cast<long long>(std::time(nullptr)));
}

}  // namespace platform
