#include "xbase/dbf_number.h"

#include <gtest/gtest.h>

namespace xbase {

TEST(DbfNumber, FormatsLikeTheRuntime) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
  } cases[] = {
      {-12.345, 8, 2, "  -12.35"},
      {0.005, 8, 2, "    0.01"},
      {-0.004, 8, 2, "    0.00"},
      {-0.5, 5, 0, "   -1"},
      {2.5, 5, 0, "    3"},
      {99999.999, 8, 2, "********"},
      {123456, 5, 0, "*****"},
      {1.25, 5, 1, "  1.3"},
      {-1.25, 5, 1, " -1.3"},
      {2.675, 6, 2, "  2.68"},
      {8.995, 6, 2, "  9.00"},
      {1.005, 6, 2, "  1.01"},
      {0.125, 8, 2, "    0.13"},
      {-0.005, 8, 2, "   -0.01"},
      {-0.0049, 8, 2, "    0.00"},
      {-52899.149999999994, 13, 1, "     -52899.2"},
      {0.1 + 0.2, 20, 17, " 0.30000000000000000"},
      {1.0 / 3, 20, 18, "0.333333333333333300"},
      {123456789.125, 15, 2, "   123456789.13"},
      {0.3, 5, 3, "0.300"},
      {-0.3, 5, 3, "*****"},
      {-0.3, 6, 3, "-0.300"},
      {1234.5, 4, 0, "1235"},
      {1234.5, 3, 0, "***"},
      {-12, 3, 0, "-12"},
      {-123, 3, 0, "***"},
      {123456789.12, 10, 2, "**********"},
      {-0.001, 10, 2, "      0.00"},
      {0, 5, 0, "    0"},
      {0, 6, 2, "  0.00"},
      {1.5, 2, 1, "**"},  // no integer position
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_number_or_stars(c.value, c.width, c.decimals), c.text)
        << c.value << " (" << c.width << "," << c.decimals << ")";
  EXPECT_FALSE(format_number(1e300 * 1e300, 10, 0));
}

TEST(DbfNumber, ParsesStoredTextLeniently) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"  1.50", 1.5}, {"001.50", 1.5}, {" 1,50 ", 1}, {" 4 2 ", 4},         {"12abc", 12},
      {"******", 0},   {"+  12", 0},    {" 1e2  ", 1}, {"  -12.35", -12.35}, {"", 0},
      {"\t\r\n7", 7},  {"-0.50", -0.5}, {"+3", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(parse_number(" 1.5E+02", true), 150);
  EXPECT_EQ(parse_number(" 1.5E-01", true), 0.15);
  EXPECT_EQ(parse_number("99999999999999999999999"), 1e22 * 9.9999999999999999999999);
}

}  // namespace xbase
