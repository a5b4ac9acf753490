/*
 * Checks the number conversions against tables of inputs and exact expected texts: fixed-width
 * output of doubles and integers, the sizes Str() derives from its arguments, StrZero()'s zero
 * fill, the kind and layout Val() infers from text, and the results of Round(), Int() and Abs().
 * Each row runs in a loop that reports its input on failure.
 */
#include "xbase/number_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xbase {
namespace {

// Doubles round half away from zero on their 16-significant-digit view. 2.675 is stored just below
// 2.675 yet shows 2.68. 1/3 at 18 decimals keeps 16 threes, then zeros. A result that rounds to
// zero, like -0.0049 at 2 decimals, gets no sign.
TEST(NumberFormat, DoublesAtGivenSizeAndDecimals) {
  struct Case {
    double x;
    int size, decimals;
    const char* text;
  } cases[] = {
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
      {-0.001, 10, 2, "      0.00"},
      {123456789.12, 10, 2, "**********"},
      {0, 3, 0, "  0"},
      {9.5, 1, 0, "*"},  // rounds up to 10: the carry runs past the first position
      {1e300, 20, 0, "********************"},
  };
  // Size 5 with 3 decimals puts the point at position 1, so the 0 of -0.3 fills position 0 and the
  // sign has no place: asterisks. At size 6 the sign fits at position 0.
  for (const auto& c : cases) {
    std::string out;
    append_number(out, Value::number(c.x, 10, c.decimals), c.size, c.decimals);
    EXPECT_EQ(out, c.text) << c.x << " (" << c.size << "," << c.decimals << ")";
  }
  std::string nan;
  append_number(nan, Value::number(std::nan(""), 10, 0), 4, 0);
  EXPECT_EQ(nan, "****");
}

// The point sits at size - decimals - 1, so 5 at size 3 with 2 decimals has no place for a digit,
// while 1 decimal gives 5.0.
TEST(NumberFormat, IntegersAtGivenSizeAndDecimals) {
  struct Case {
    std::int64_t n;
    int size, decimals;
    const char* text;
  } cases[] = {
      {-12, 3, 0, "-12"},
      {-123, 3, 0, "***"},
      {123, 10, 2, "    123.00"},
      {5, 3, 2, "***"},
      {5, 3, 1, "5.0"},
      {0, 1, 0, "0"},
      {INT64_MIN, 20, 0, "-9223372036854775808"},
      {12345, 3, 0, "***"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_number(out, Value::integer(c.n), c.size, c.decimals);
    EXPECT_EQ(out, c.text) << c.n;
  }
}

TEST(NumberFormat, StrArgumentRules) {
  // Without arguments the size is the value's width plus point and decimals: 10 + 1 + 1 = 12.
  EXPECT_EQ(str(Value::number(1.5, 10, 1)), "         1.5");
  EXPECT_EQ(str(Value::integer(123)), "       123");
  EXPECT_EQ(str(Value::number(1.5, 5, 0), 5), "    2");
  // A width argument drops the value's decimals, so 123.456 shows as 123.
  EXPECT_EQ(str(Value::number(123.456, 10, 3), 10), "       123");
  EXPECT_EQ(str(Value::integer(123), 10, 2), "    123.00");
  // With both arguments the width is the whole field: 4 - (3 + 1) leaves no place before the
  // point.
  EXPECT_EQ(str(Value::number(3.14159, 10, 5), 4, 3), "****");
  EXPECT_EQ(str(Value::integer(5), 3, 2), "***");
  EXPECT_EQ(str(Value::integer(12), 1, 5), "*");
  EXPECT_EQ(str(Value::integer(5), 3, 1), "5.0");
  EXPECT_EQ(str(Value::integer(7), 0), "         7");  // width below 1: 10
  EXPECT_EQ(str(Value::integer(7), -3), "         7");
  EXPECT_EQ(str(Value::integer(7), 4, -1), "   7");         // decimals <= 0: none
  EXPECT_EQ(str(Value::number(-12.35, 5, 2)), "  -12.35");  // field N(8,2)
  EXPECT_EQ(str(Value::integer(1, 200)).size(), 90u);       // width capped at 90
}

TEST(NumberFormat, StrZero) {
  struct Case {
    Value x;
    std::optional<int> w, d;
    const char* text;
  } cases[] = {
      {Value::integer(5), 3, {}, "005"},
      {Value::integer(-5), 4, {}, "-005"},
      {Value::number(-1.5, 10, 1), 6, 2, "-01.50"},
      {Value::number(-0.5, 10, 1), 5, 1, "-00.5"},
      {Value::integer(12345), 3, {}, "***"},
      {Value::integer(5), {}, {}, "0000000005"},
      {Value::integer(-5), 3, 1, "***"},
  };
  for (const auto& c : cases) {
    std::string text = str(c.x, c.w, c.d);
    // The minus moves to the first position and the blanks before the digits become zeros; an
    // overflowed field has neither and stays asterisks.
    zero_fill(text);
    EXPECT_EQ(text, c.text);
  }
}

// The width is the position of the point, or the whole length when there is none (10 for empty
// text), and characters after the number count as decimals: "  -12.50  " gives width 5 and 2 + 2 =
// 4 decimals.
TEST(NumberFormat, ValKindWidthAndDecimals) {
  struct Case {
    const char* in;
    const char* shown;  // Str(Val(in))
    bool is_int;
  } cases[] = {
      {"123", "123", true},      {"  123", "  123", true},
      {"-12.5", "-12.5", false}, {"  -12.50  ", "  -12.5000", false},
      {"+7", " 7", true},        {"1,5", "  1", true},
      {"12abc", "   12", true},  {"12abc.45", "   12.00", false},
      {"abc", "  0", true},      {"", "         0", true},
      {".5", "0.5", false},      {"-.5", "-0.5", false},
      {"1.2.3", "1.200", false}, {"1e3", "  1", true},
      {"0x1A", "   0", true},    {" 1 2", "   1", true},
      {"- 5", "  0", true},      {"\t5", " 5", true},
  };
  for (const auto& c : cases) {
    Value v = val(c.in);
    EXPECT_EQ(str(v), c.shown) << '"' << c.in << '"';
    EXPECT_EQ(v.is_integer(), c.is_int) << '"' << c.in << '"';
  }
  Value big = val("12345678901");
  EXPECT_EQ(str(big).size(), 20u);
  EXPECT_EQ(big.as_integer(), 12345678901LL);
  // Too many digits for an int64 make the result a double.
  Value huge = val("123456789012345678901234567890");
  EXPECT_FALSE(huge.is_integer());
  EXPECT_DOUBLE_EQ(huge.as_double(), 1.2345678901234568e29);
  EXPECT_DOUBLE_EQ(val("0.1").as_double(), 0.1);
}

TEST(NumberFormat, RoundIntAbs) {
  struct Case {
    double x;
    int n;
    double expected;
  } rounds[] = {
      {2.675, 2, 2.68},   {2.5, 0, 3},    {-2.5, 0, -3},         {1.005, 2, 1.01},
      {-1.005, 2, -1.01}, {0.45, 1, 0.5}, {1234.5678, -2, 1200}, {-0.5, 0, -1},
  };
  for (const auto& c : rounds) {
    Value r = round_number(Value::number(c.x, 10, 4), c.n);
    EXPECT_DOUBLE_EQ(r.as_double(), c.expected) << c.x << " " << c.n;
    // Round gives an integer for zero or negative places; otherwise it keeps the places as
    // decimals.
    EXPECT_EQ(r.is_integer(), c.n <= 0);
    EXPECT_EQ(r.decimals(), c.n > 0 ? c.n : 0);
  }
  Value amount = Value::number(-12.35, 5, 2);  // field N(8,2)
  EXPECT_EQ(str(round_number(amount, 1)), "       -12.4");
  EXPECT_EQ(str(int_number(amount)), "  -12");
  EXPECT_EQ(str(abs_number(amount)), "        12.35");
  EXPECT_EQ(int_number(Value::number(2.9999999999999996)).as_integer(), 3);
  EXPECT_EQ(int_number(Value::number(-2.9)).as_integer(), -2);
  EXPECT_EQ(int_number(Value::number(-0.5)).as_integer(), 0);
  Value seven = Value::integer(7, 5);
  EXPECT_EQ(round_number(seven, 0).width(), 5);  // Round(int, 0) is the integer unchanged
  EXPECT_EQ(abs_number(Value::integer(-3, 5)).width(), 10);
  // Negating INT64_MIN would overflow an int64, so Abs gives a double.
  EXPECT_EQ(abs_number(Value::integer(INT64_MIN)).as_double(), 9223372036854775808.0);
}

}  // namespace
}  // namespace xbase
