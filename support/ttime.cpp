/*
 * Time-of-day arithmetic in seconds. The constructor and cAdd/cSub fold into one day, while the
 * Add methods and cGetTimeElapsed do not. cGetTime prints whatever nTime holds.
 */
#include "support/ttime.h"

#include <cstdio>

namespace renova {

namespace {

long long fold(long long seconds) {
  // The C++ remainder keeps the dividend's sign, so -1 stays -1 here and becomes 86399 after the
  // correction; 90000 gives 3600.
  long long r = seconds % TTime::kDay;
  return r < 0 ? r + TTime::kDay : r;
}

}  // namespace

TTime::TTime(long long hours, long long minutes, long long seconds)
    : nTime(fold(hours * 3600 + minutes * 60 + seconds)) {}

TTime TTime::System() {
  return Of(platform::local_now());
}

TTime TTime::Of(const platform::LocalTime& t) {
  return TTime(t.hour, t.minute, t.second);
}

std::string TTime::cAdd(long long hours, long long minutes, long long seconds) {
  nTime = fold(nTime + hours * 3600 + minutes * 60 + seconds);
  return cGetTime();
}

std::string TTime::cSub(long long hours, long long minutes, long long seconds) {
  nTime = fold(nTime - (hours * 3600 + minutes * 60 + seconds));
  return cGetTime();
}

std::string TTime::cSub(const TTime& other) {
  nTime = fold(nTime - other.nTime);
  return cGetTime();
}

std::string TTime::cGetTimeElapsed(const TTime* earlier) {
  if (earlier != nullptr) {
    nTime -= earlier->nTime;
    if (nTime < 0) nTime += kDay;  // the measure passed midnight
  }
  return cGetTime();
}

std::string TTime::cGetTime() const {
  // A negative value, reachable through the Add methods, prints with a leading minus; hours are
  // not limited to two digits.
  long long total = nTime < 0 ? -nTime : nTime;
  char text[48];
  std::snprintf(text, sizeof text, "%s%02lld:%02lld:%02lld", nTime < 0 ? "-" : "", total / 3600,
                total % 3600 / 60, total % 60);
  return text;
}

}  // namespace renova
