// Calendar arithmetic of the runtime: a date is a Julian day number of the proleptic Gregorian
// calendar (2000-01-01 is 2451545) and the empty date is 0. Conversions to and from the "YYYYMMDD"
// text that DBF date fields store. Text formats that depend on settings (DToC, CToD) live with the
// values, not here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xbase {

using JulianDay = std::int32_t;
constexpr JulianDay kEmptyDate = 0;

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

bool is_valid_date(int year, int month, int day);         // years 0..9999
JulianDay julian_from_ymd(int year, int month, int day);  // kEmptyDate for an invalid date
CalendarDate ymd_from_julian(JulianDay day);              // {0,0,0} for kEmptyDate

// "YYYYMMDD" for a date, 8 blanks for the empty date (DToS).
std::string dtos(JulianDay day);
// The date of a "YYYYMMDD" text; anything else (wrong length, blanks, invalid date) is empty
// (SToD).
JulianDay stod(std::string_view text);

}  // namespace xbase
