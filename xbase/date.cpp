/*
 * Validates calendar dates and converts between year-month-day and Julian day numbers with integer
 * formulas, and between day numbers and eight-digit text. Invalid input yields the empty date 0 or
 * the all-zero CalendarDate rather than an error.
 */
#include "xbase/date.h"

namespace xbase {

namespace {

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Callers check that month is 1..12 first, so the index stays in range.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool is_valid_date(int year, int month, int day) {
  return year >= 0 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

JulianDay julian_from_ymd(int year, int month, int day) {
  if (!is_valid_date(year, month, day)) return kEmptyDate;
  // Fliegel and Van Flandern's day-number formula, valid for the proleptic Gregorian calendar.
  long a = (14 - month) / 12;
  long y = long(year) + 4800 - a;
  long m = month + 12 * a - 3;
  return JulianDay(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

CalendarDate ymd_from_julian(JulianDay jd) {
  // Day numbers at or below 0 have no calendar date here; 0 is the empty date.
  if (jd <= 0) return {};
  long a = long(jd) + 32044;
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long d = (4 * c + 3) / 1461;
  long e = c - 1461 * d / 4;
  long m = (5 * e + 2) / 153;
  CalendarDate out;
  out.day = int(e - (153 * m + 2) / 5 + 1);
  out.month = int(m + 3 - 12 * (m / 10));
  out.year = int(100 * b + d - 4800 + m / 10);
  return out;
}

std::string dtos(JulianDay jd) {
  if (jd == kEmptyDate) return std::string(8, ' ');
  CalendarDate c = ymd_from_julian(jd);
  char buf[16];
  int y = c.year < 0 ? 0 : c.year;
  buf[0] = char('0' + y / 1000 % 10);
  buf[1] = char('0' + y / 100 % 10);
  buf[2] = char('0' + y / 10 % 10);
  buf[3] = char('0' + y % 10);
  buf[4] = char('0' + c.month / 10);
  buf[5] = char('0' + c.month % 10);
  buf[6] = char('0' + c.day / 10);
  buf[7] = char('0' + c.day % 10);
  return std::string(buf, 8);
}

JulianDay stod(std::string_view text) {
  // Only exactly eight ASCII digits are read. julian_from_ymd then rejects impossible combinations
  // such as a 30 February.
  if (text.size() != 8) return kEmptyDate;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return kEmptyDate;
    v[i] = text[i] - '0';
  }
  int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int month = v[4] * 10 + v[5];
  int day = v[6] * 10 + v[7];
  return julian_from_ymd(year, month, day);
}

}  // namespace xbase
