// A time of day in seconds since midnight, as the timing meters keep it, with the arithmetic they
// use and its HH:MM:SS text. It reads the clock only through TTime::System.
#pragma once

#include <string>

#include "platform/local_time.h"

namespace renova {

class TTime {
 public:
  static constexpr long long kDay = 86400;

  // New: hours, minutes and seconds folded into one day (25 hours are 1 hour).
  explicit TTime(long long hours = 0, long long minutes = 0, long long seconds = 0);
  // The current time of day.
  static TTime System();
  // The time of day of a broken-down local time.
  static TTime Of(const platform::LocalTime& t);

  // Add without folding into one day.
  void AddHours(long long n) { nTime += n * 3600; }
  void AddMinutes(long long n) { nTime += n * 60; }
  void AddSeconds(long long n) { nTime += n; }

  // Add or subtract a duration, fold into one day, and answer cGetTime.
  std::string cAdd(long long hours, long long minutes, long long seconds);
  std::string cSub(long long hours, long long minutes, long long seconds);
  std::string cSub(const TTime& other);

  // Replaces the value by the time elapsed since the earlier time (when given) and answers
  // cGetTime. A measure that passed midnight counts the day over, so it is never negative.
  std::string cGetTimeElapsed(const TTime* earlier = nullptr);

  // HH:MM:SS, two digits at least in each part (hours may exceed 23 after AddHours).
  std::string cGetTime() const;

  long long nTime = 0;  // seconds since midnight
};

}  // namespace renova
