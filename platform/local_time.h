// The wall clock in the local time zone, broken down as people read it: the working date of a run,
// the time stamps of names and reports. Elapsed-time measurement does not belong here.
#pragma once

namespace platform {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime local_now();

// The local time of a moment given in seconds since 1970-01-01 UTC.
LocalTime local_time_of(long long seconds_since_epoch);

}  // namespace platform
