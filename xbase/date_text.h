// Dates as text under the process settings: DToC() and CToD() follow the date format and the
// two-digit year window of settings(); DToS() and SToD() do not depend on settings and are in
// date.h. Day numbers outside years 0..9999 (reachable by date arithmetic) show as zeros.
#pragma once

#include <string>
#include <string_view>

#include "xbase/date.h"

namespace xbase {

// Year, month and day of a day number; {0, 0, 0} for the empty date and for day numbers outside
// years 0..9999.
CalendarDate decode_date(JulianDay day);

// DToS() for any day number: "YYYYMMDD", 8 blanks for the empty date, "00000000" out of range.
void append_dtos(std::string& out, JulianDay day);

// DToC(): the date in the settings' format ("dd-mm-yy": 15-03-24); blanks where the digits go for
// the empty date ("  -  -  ").
std::string dtoc(JulianDay day);
void append_dtoc(std::string& out, JulianDay day);

// CToD(): day, month and year read in the format's order, any non-digits as separators, two-digit
// years placed in the window that starts at the settings' epoch; the empty date for anything that
// is not a valid date.
JulianDay ctod(std::string_view text);

}  // namespace xbase
