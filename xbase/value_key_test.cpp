/*
 * Checks key_type and key_bytes for one value of each type, then for key expressions compiled and
 * evaluated against an in-memory record.
 */
#include "xbase/value_key.h"

#include <gtest/gtest.h>

#include "testing/hex.h"
#include "xbase/expr.h"
#include "xbase/expr_memory_context.h"

namespace xbase {
namespace {

using test_support::hex;

// Each case gives the tag's key length, the expected type letter and the expected bytes in hex.
// The character cases show "AB" padded to 4 bytes and "ABCDEF" cut to 3.
TEST(ValueKey, BytesOfEachKeyType) {
  struct Case {
    Value v;
    int length;
    char type;
    const char* bytes;
  } cases[] = {
      {Value::character("AB"), 4, 'C', "41 42 20 20"},
      {Value::memo("ABCDEF"), 3, 'C', "41 42 43"},
      {Value::integer(1), 8, 'N', "BF F0 00 00 00 00 00 00"},
      {Value::number(-2.5, 10, 1), 8, 'N', "3F FB FF FF FF FF FF FF"},
      {Value::number(-0.0, 10, 1), 8, 'N', "80 00 00 00 00 00 00 00"},
      {Value::date(julian_from_ymd(2000, 1, 1)), 8, 'D', "C1 42 B4 2C 80 00 00 00"},
      {Value::date(kEmptyDate), 8, 'D', "80 00 00 00 00 00 00 00"},
      {Value::logical(true), 1, 'L', "54"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_type(c.v), c.type);
    EXPECT_EQ(hex(key_bytes(c.v, c.length)), c.bytes);
  }
  EXPECT_EQ(key_type(Value::nil()), 0);
  EXPECT_THROW(key_bytes(Value::nil(), 8), Error);
}

TEST(ValueKey, KeyExpressionsOverAFieldRecord) {
  MemoryContext ctx;
  ctx.set_field("NOMBRE", Value::character("n\xfa\xf1"
                                           "ez"));
  ctx.set_field("IMPORTE", Value::number(-12.35, 9, 2));
  ctx.set_field("FECHA", Value::date(julian_from_ymd(2024, 1, 1)));
  // The 24-byte key is the upper-cased 5-byte name, then the 8-character date, then the 10-wide
  // number, 23 bytes in all, so one trailing space pads it to 24.
  Expression key = Expression::compile("UPPER(NOMBRE)+DTOS(FECHA)+STR(IMPORTE,10,2)", &ctx);
  EXPECT_EQ(key_bytes(key.eval(ctx), 24),
            "N\xda\xd1"
            "EZ20240101    -12.35 ");
  Expression descend = Expression::compile("DESCEND(FECHA)", &ctx);
  EXPECT_EQ(key_type(descend.eval(ctx)), 'N');
}

}  // namespace
}  // namespace xbase
