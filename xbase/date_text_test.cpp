/*
 * Checks DToC and CToD under the settings: the default two-digit output, a changed format that is
 * restored afterwards, and CToD's epoch window, separators, missing fields and out-of-range
 * values.
 */
#include "xbase/date_text.h"

#include <gtest/gtest.h>

#include "xbase/settings.h"

namespace xbase {
namespace {

TEST(DateText, DtocWithTwoDigitYears) {
  EXPECT_EQ(dtoc(julian_from_ymd(2024, 3, 15)), "15-03-24");
  EXPECT_EQ(dtoc(julian_from_ymd(1999, 12, 31)), "31-12-99");
  EXPECT_EQ(dtoc(julian_from_ymd(2024, 1, 31)), "31-01-24");
  EXPECT_EQ(dtoc(kEmptyDate), "  -  -  ");
  // Day 1 is below the first representable day, so it decodes to all zeros instead of blanks.
  EXPECT_EQ(dtoc(1), "00-00-00");  // the empty date plus one day is out of the calendar
  std::string s;
  append_dtos(s, 1);
  EXPECT_EQ(s, "00000000");
}

TEST(DateText, DtocFollowsTheFormatSetting) {
  // The settings are copied and restored so the changed format does not reach later tests. EXPECT
  // failures do not abort the test, so the restore still runs.
  Settings saved = settings();
  settings().dateFormat = "yyyy/mm/dd";
  EXPECT_EQ(dtoc(julian_from_ymd(2024, 3, 15)), "2024/03/15");
  EXPECT_EQ(ctod("2024/03/15"), julian_from_ymd(2024, 3, 15));
  settings() = saved;
}

TEST(DateText, CtodWithEpoch1920) {
  struct Case {
    const char* text;
    int y, m, d;  // 0: empty date
  } cases[] = {
      {"01-02-19", 2019, 2, 1},
      {"01-02-20", 1920, 2, 1},
      {"01-02-99", 1999, 2, 1},
      {"15-03-24", 1924, 3, 15},
      {"31-12-2024", 2024, 12, 31},
      {"29-02-23", 0, 0, 0},
      {"", 0, 0, 0},
      {"  -  -  ", 0, 0, 0},
      {"1-2-3", 2003, 2, 1},
      {"01/02/03", 2003, 2, 1},
      {"01-02", 2000, 2, 1},
      {"010203", 0, 0, 0},
      {"32-01-24", 0, 0, 0},
      {"15-13-24", 0, 0, 0},
      {"abc", 0, 0, 0},
      {"31-12-19", 2019, 12, 31},
      {"01-01-20", 1920, 1, 1},
      {"01-01-0024", 1924, 1, 1},
      {"29-02-2000", 2000, 2, 29},
      {"99999999999-1-1", 0, 0, 0},
  };
  for (const auto& c : cases) {
    JulianDay expected = c.y ? julian_from_ymd(c.y, c.m, c.d) : kEmptyDate;
    EXPECT_EQ(ctod(c.text), expected) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace xbase
