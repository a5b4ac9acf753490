/*
 * Ties the text of N and F fields to the runtime. Fixed cases pin format_number_or_stars and
 * parse_number. Seeded random runs then check that a field's text always equals append_number's
 * Str() text for the same double, and that parse_number reads the same bits as val() for the same
 * text. The fixed seeds make every run repeat the same inputs.
 */
#include "xbase/dbf_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "xbase/number_format.h"

namespace xbase {

// The cases cover rounding half away from zero on the 16-digit view (2.675 gives 2.68 though the
// double lies just below it), negatives that round to zero and lose their sign (-0.004 gives
// 0.00), and overflow to stars (-0.3 with 3 decimals needs 6 places, so width 5 gives stars).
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
  // 1e300 * 1e300 is infinity, which fits no width, so there is no text at all.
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
  // Reading stops at the first character that is not part of sign, digits and point. So " 1,50 "
  // is 1 and " 4 2 " is 4. "+  12" is 0 because a blank after the sign ends it, and " 1e2  " is 1
  // when no exponent is asked for.
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
  // With the exponent flag the mantissa is multiplied by 10^2, or divided by 10^1 for a negative
  // exponent, which gives exactly 0.15.
  EXPECT_EQ(parse_number(" 1.5E+02", true), 150);
  EXPECT_EQ(parse_number(" 1.5E-01", true), 0.15);
  // Twenty-three nines exceed every integer type, so the expected value is itself built in double
  // arithmetic.
  EXPECT_EQ(parse_number("99999999999999999999999"), 1e22 * 9.9999999999999999999999);
  // Digits that just pass INT64_MAX carry on as a double; they once wrapped to a negative value.
  EXPECT_EQ(parse_number("9223372036854775808"), 9223372036854775808.0);
  // A point among those digits keeps the value positive and just above 922.
  EXPECT_GT(parse_number("922.3372036854775808"), 922);
  EXPECT_LT(parse_number("-9223372036854775809"), 0);
}

// A field's text and Str() of the same double must never part: the stored text of N fields is what
// Str(x, w, d) shows, and index keys built from either must match.
TEST(DbfNumber, FieldTextIsStrOfTheSameDouble) {
  // Str()'s text is built with the same Value and arguments that format_number uses, so any
  // difference, including in the star case, fails the assertion.
  auto expect_same = [](double x, int width, int decimals) {
    std::string shown;
    append_number(shown, Value::number(x, 10, decimals), width, decimals);
    ASSERT_EQ(format_number_or_stars(x, width, decimals), shown)
        << x << " (" << width << "," << decimals << ")";
  };
  // The edges are exact halves at several scales, values whose decimal ties are not exact in
  // binary, powers of ten around the 16-digit limit, the smallest subnormal, and
  // 9007199254740993., which rounds to 2^53 as a literal.
  const double edges[] = {0,
                          0.5,
                          1.5,
                          2.5,
                          9.5,
                          99.5,
                          0.05,
                          0.005,
                          0.0005,
                          1.005,
                          2.675,
                          8.995,
                          0.125,
                          1e15,
                          1e16,
                          1e17,
                          1e19,
                          1e22,
                          1e300,
                          5e-324,
                          1 / 3.,
                          0.1 + 0.2,
                          999999.995,
                          9007199254740993.,
                          -52899.149999999994};
  // Each edge and its negation are tried over widths 1-24 and decimals 0-20: 25 * 2 * 24 * 21 =
  // 25200 comparisons.
  for (double x : edges)
    for (int width = 1; width <= 24; ++width)
      for (int decimals = 0; decimals <= 20; ++decimals) {
        expect_same(x, width, decimals);
        expect_same(-x, width, decimals);
      }

  std::mt19937_64 rng(20261212);
  std::uniform_int_distribution<int> widths(1, 30), decimals(0, 20), exponents(-20, 25);
  std::uniform_real_distribution<double> mantissas(-10, 10);
  // Each round tries four values: a random magnitude, a tie at the fourth decimal, the double just
  // below that tie toward zero, and a random 64-bit integer scaled by 10^(dec mod 19).
  for (int i = 0; i < 100000; ++i) {
    int width = widths(rng), dec = decimals(rng);
    expect_same(mantissas(rng) * std::pow(10.0, exponents(rng)), width, dec);
    // floor(m * 1e6) / 1000 has three decimals, and adding 0.0005 makes it a tie when rounded to
    // three decimals.
    double half = std::floor(mantissas(rng) * 1e6) / 1000 + 0.0005;  // x.xxx5
    expect_same(half, width, 3);
    expect_same(std::nextafter(half, 0.0), width, 3);
    expect_same(double(std::int64_t(rng())) / std::pow(10.0, dec % 19), width, dec);
  }
}

// Reading a field and Val() take the same number from the same text, to the bit.
TEST(DbfNumber, FieldReadIsValOfTheSameText) {
  // Equality is checked on the bit patterns, not with ==. The one exception is a pair of zeros,
  // since Val() of "-0" is the integer 0.
  auto expect_same = [](const std::string& text) {
    double read = parse_number(text);
    double shown = val(text).as_double();
    if (read == 0 && shown == 0) return;  // Val() of "-0" is the integer 0
    ASSERT_EQ(std::memcmp(&read, &shown, sizeof read), 0) << '"' << text << '"';
  };
  for (const char* text : {"9223372036854775807", "9223372036854775808", "-9223372036854775808",
                           "9223372036854775809", "922.3372036854775808", "99999999999999999999",
                           "-92233.72036854775809", "18446744073709551616", "1.2.3", ".5", "-.5"})
    expect_same(text);

  std::mt19937_64 rng(7);
  // The alphabet repeats 9 and the point to favour long digit runs and second points. Sign, e,
  // blank, comma and tab test where the scan stops.
  const char alphabet[] = "0123456789999.. -+e,\t";
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    for (int n = int(rng() % 25); n > 0; --n) text += alphabet[rng() % (sizeof alphabet - 1)];
    expect_same(text);
    // 922337203685477560 to ...599 with one more digit lands just around INT64_MAX, where the
    // gathered digits must move on as a double.
    std::string near_limit =
        std::to_string(922337203685477560ULL + rng() % 40) + char('0' + rng() % 10);
    // Half the time an empty string is inserted, which leaves the text unchanged; otherwise a
    // point goes at a random position.
    near_limit.insert(rng() % near_limit.size(), rng() % 2 ? "." : "");
    expect_same(rng() % 2 ? "-" + near_limit : near_limit);
  }
}

}  // namespace xbase
