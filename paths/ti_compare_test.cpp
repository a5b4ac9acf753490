/*
 * Checks TI_COMPARE over a table of pairs, then checks that each conversion it cannot make throws
 * an argument error naming the failing operation.
 */
#include "paths/ti_compare.h"

#include <gtest/gtest.h>

#include "xbase/error.h"

using namespace renova;
using xbase::Value;

namespace {

// Text sides are trimmed and upper-cased but compared exactly, so a prefix or an empty right side
// does not match. A number right of text becomes Str(x, 10), rounded to units: 12.5 gives "13",
// which matches "13" and not "12.5". A number on the left turns text into a number with Val, so
// "abc" equals 0. Integers and decimal numbers of equal value match. NIL matches only NIL,
// whichever side it is on.
TEST(TiCompare, LooseEquality) {
  struct Case {
    const char* label;
    Value a, b;
    bool equal;
  } cases[] = {
      {"trimmed, upper case", Value::character(" abc"), Value::character("ABC "), true},
      {"text and number", Value::character("5"), Value::integer(5), true},
      {"number and text", Value::integer(5), Value::character("5"), true},
      {"number and text with decimals", Value::number(1.5, 10, 2), Value::character(" 1.50"), true},
      {"no prefix rule", Value::character("VENTAS2"), Value::character("VENTAS"), false},
      {"no prefix rule, other side", Value::character("VENT"), Value::character("VENTAS"), false},
      {"empty right is not a match", Value::character("VENTAS"), Value::character(""), false},
      {"both blank", Value::character("   "), Value::character(""), true},
      {"accented letters fold", Value::character("cami\xf3n"), Value::character("CAMI\xd3N"), true},
      {"memo and text", Value::memo("Nota "), Value::character("NOTA"), true},
      {"a number as Str(x, 10)", Value::character("12"), Value::number(12.0, 10, 2), true},
      {"Str(x, 10) rounds to units", Value::character("12.5"), Value::number(12.5, 10, 1), false},
      {"Str(x, 10) rounds half up", Value::character("13"), Value::number(12.5, 10, 1), true},
      {"numbers", Value::integer(3), Value::number(3.0, 10, 2), true},
      {"different numbers", Value::integer(3), Value::integer(4), false},
      {"text that is not a number", Value::integer(0), Value::character("abc"), true},
      {"dates", Value::date(2451545), Value::date(2451545), true},
      {"different dates", Value::date(2451545), Value::date(2451546), false},
      {"logicals", Value::logical(true), Value::logical(true), true},
      {"different logicals", Value::logical(true), Value::logical(false), false},
      {"NIL and NIL", Value::nil(), Value::nil(), true},
      {"NIL and a date", Value::nil(), Value::date(2451545), false},
      {"a date and NIL", Value::date(2451545), Value::nil(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(TI_COMPARE(c.a, c.b), c.equal) << c.label;
}

// Text against a date or NIL fails in STR, a number against a logical fails in VAL, and two
// different non-NIL types fail in "=".
TEST(TiCompare, ValuesThatCannotBeConvertedRaiseArgumentErrors) {
  struct Case {
    Value a, b;
    const char* operation;
  } cases[] = {
      {Value::character("x"), Value::date(2451545), "STR"},
      {Value::character("x"), Value::nil(), "STR"},
      {Value::integer(1), Value::logical(true), "VAL"},
      {Value::date(2451545), Value::logical(true), "="},
  };
  for (const auto& c : cases) {
    // Reaching the line after the call means no error was thrown, which counts as a failure. The
    // catch then checks the description, general code and operation of the error.
    try {
      TI_COMPARE(c.a, c.b);
      ADD_FAILURE() << c.operation << " did not fail";
    } catch (const xbase::Error& e) {
      EXPECT_EQ(e.description, "Argument error");
      EXPECT_EQ(e.genCode, xbase::kGenArg);
      EXPECT_EQ(e.operation, c.operation);
    }
  }
}

}  // namespace
