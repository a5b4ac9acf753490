/*
 * Formats and parses dates using the date format and epoch of the process settings, read on every
 * call so a change takes effect at once. Formatting walks the format in runs of one repeated
 * letter. Parsing takes the order of day, month and year from the format, then fills those fields
 * from successive digit groups in the text.
 */
#include "xbase/date_text.h"

#include "xbase/settings.h"

namespace xbase {

namespace {

constexpr JulianDay kFirstDay = 1721060;  // 0000-01-01
constexpr JulianDay kLastDay = 5373484;   // 9999-12-31

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// count must be at most 4 to fit buf. Digits are written right to left, so a larger value keeps
// only its low count digits.
void append_digits(std::string& out, int value, int count, bool blank) {
  char buf[4];
  for (int i = count - 1; i >= 0; --i) {
    buf[i] = blank ? ' ' : char('0' + value % 10);
    value /= 10;
  }
  out.append(buf, std::size_t(count));
}

}  // namespace

CalendarDate decode_date(JulianDay day) {
  // The bounds are 0000-01-01 and 9999-12-31. Outside them the all-zero result prints as zeros
  // rather than blanks.
  if (day < kFirstDay || day > kLastDay) return {};
  return ymd_from_julian(day);
}

void append_dtos(std::string& out, JulianDay day) {
  if (day == kEmptyDate) {
    out.append(8, ' ');
    return;
  }
  CalendarDate c = decode_date(day);
  append_digits(out, c.year, 4, false);
  append_digits(out, c.month, 2, false);
  append_digits(out, c.day, 2, false);
}

void append_dtoc(std::string& out, JulianDay day) {
  const std::string& format = settings().dateFormat;
  const bool blank = day == kEmptyDate;
  CalendarDate c = decode_date(day);
  // With "dd-mm-yy", the runs are d(2), '-'(1), m(2), '-'(1) and y(2), giving "15-03-24". A run of
  // four or more y letters prints four year digits; any d or m run prints two.
  for (std::size_t i = 0; i < format.size();) {
    char f = lower_ascii(format[i]);
    std::size_t run = 1;
    while (i + run < format.size() && lower_ascii(format[i + run]) == f) ++run;
    if (f == 'd') {
      append_digits(out, c.day, 2, blank);
    } else if (f == 'm') {
      append_digits(out, c.month, 2, blank);
    } else if (f == 'y') {
      if (run >= 4)
        append_digits(out, c.year, 4, blank);
      else
        append_digits(out, c.year % 100, 2, blank);
    } else {
      out.append(format, i, run);
    }
    i += run;
  }
}

std::string dtoc(JulianDay day) {
  std::string out;
  append_dtoc(out, day);
  return out;
}

JulianDay ctod(std::string_view text) {
  // Field order from the format: the first d, m and y decide.
  int order[3] = {0, 1, 2};  // which field (0 day, 1 month, 2 year) comes 1st, 2nd, 3rd
  int found = 0;
  bool seen[3] = {false, false, false};
  for (char ch : settings().dateFormat) {
    char f = lower_ascii(ch);
    int field = f == 'd' ? 0 : f == 'm' ? 1 : f == 'y' ? 2 : -1;
    // Only the first occurrence of each letter counts. If any of the three letters is missing, the
    // order falls back to day, month, year.
    if (field < 0 || seen[field] || found == 3) continue;
    seen[field] = true;
    order[found++] = field;
  }
  if (found != 3) {
    order[0] = 0;
    order[1] = 1;
    order[2] = 2;
  }

  long values[3] = {0, 0, 0};
  int current = 0;
  bool in_digits = false;
  // Each maximal digit run fills the next field, and any non-digit ends a run. "010203" is one
  // run, so it fills only the day, leaves the month 0 and is refused.
  for (char ch : text) {
    if (current == 3) break;
    if (ch >= '0' && ch <= '9') {
      in_digits = true;
      long& v = values[order[current]];
      // The cap keeps the value from overflowing on long digit runs; any value that large already
      // fails the range checks below.
      if (v < 100000) v = v * 10 + (ch - '0');  // beyond that no field can be valid anyway
    } else if (in_digits) {
      in_digits = false;
      ++current;
    }
  }

  long year = values[2];
  // With epoch 1920, the century is 1900: year 19 is below 20 and becomes 2019, while 20 becomes
  // 1920. A four-digit "0024" is windowed as well, since only the value is seen.
  if (year >= 0 && year < 100) {
    int epoch = settings().epoch;
    int century = epoch / 100 * 100;
    year += year < epoch % 100 ? century + 100 : century;
  }
  // Out-of-range values are rejected before the narrowing casts to int.
  if (year > 9999 || values[1] > 12 || values[0] > 31) return kEmptyDate;
  return julian_from_ymd(int(year), int(values[1]), int(values[0]));
}

}  // namespace xbase
