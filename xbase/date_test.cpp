/*
 * Checks known day numbers against the conversions in both directions, including text and calendar
 * round trips. It also checks that malformed or impossible texts give the empty date.
 */
#include "xbase/date.h"

#include <gtest/gtest.h>

namespace xbase {

TEST(Date, JulianDayNumbersAndDtos) {
  struct Case {
    int y, m, d;
    JulianDay jd;
    const char* text;
  } cases[] = {
      {2000, 1, 1, 2451545, "20000101"},   {2024, 3, 15, 2460385, "20240315"},
      {2024, 1, 1, 2460311, "20240101"},   {1920, 2, 29, 2422384, "19200229"},
      {9999, 12, 31, 5373484, "99991231"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(julian_from_ymd(c.y, c.m, c.d), c.jd) << c.text;
    EXPECT_EQ(dtos(c.jd), c.text);
    EXPECT_EQ(stod(c.text), c.jd);
    CalendarDate back = ymd_from_julian(c.jd);
    // Packing year, month and day into one integer compares all three parts in a single
    // expectation.
    EXPECT_EQ(back.year * 10000 + back.month * 100 + back.day, c.y * 10000 + c.m * 100 + c.d);
  }
}

TEST(Date, InvalidTextIsTheEmptyDate) {
  for (const char* text :
       {"", "        ", "00000000", "20241301", "20230230", "2024-03-15", "2024031"})
    EXPECT_EQ(stod(text), kEmptyDate) << '"' << text << '"';
  EXPECT_EQ(dtos(kEmptyDate), "        ");
}

}  // namespace xbase
