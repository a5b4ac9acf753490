/*
 * Unit tests for the key encodings: exact numeric and date key bytes, numeric keys sorting like
 * numbers, character padding and cutting, and how collation, raw bytes and prefix seeks decide
 * order.
 */
#include "xbase/cdx_key.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testing/hex.h"

namespace xbase {

using test_support::hex;

// Expected bytes are the big-endian IEEE double with the sign bit set for non-negatives and every
// bit inverted for negatives: 1.0 is 3F F0 00..., giving BF F0, and -1.0 (BF F0...) inverts to 40
// 0F FF....
TEST(CdxKey, NumericAndDateBytes) {
  struct Case {
    double value;
    const char* bytes;
  } cases[] = {
      {0, "80 00 00 00 00 00 00 00"},      {-0.0, "80 00 00 00 00 00 00 00"},
      {1, "BF F0 00 00 00 00 00 00"},      {-1, "40 0F FF FF FF FF FF FF"},
      {2.5, "C0 04 00 00 00 00 00 00"},    {-2.5, "3F FB FF FF FF FF FF FF"},
      {100.25, "C0 59 10 00 00 00 00 00"}, {0.1, "BF B9 99 99 99 99 99 9A"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(cdx_numeric_key(c.value)), c.bytes) << c.value;
  // Date keys are numeric keys of the day number itself, and the empty date encodes like 0.
  EXPECT_EQ(hex(cdx_date_key(2451545)), "C1 42 B4 2C 80 00 00 00");
  EXPECT_EQ(hex(cdx_date_key(2460311)), "C1 42 C5 4B 80 00 00 00");
  EXPECT_EQ(hex(cdx_date_key(kEmptyDate)), "80 00 00 00 00 00 00 00");
}

TEST(CdxKey, NumericKeysOrderLikeNumbers) {
  CdxTagInfo tag;
  tag.key_type = 'N';
  tag.key_length = 8;
  const double values[] = {-HUGE_VAL, -1e300, -12345.5, -1, -0.001, 0,
                           1e-300,    0.5,    1,        2,  1e15,   HUGE_VAL};
  // Only neighbours are compared; as the values ascend, that covers the whole chain between the
  // infinities.
  for (std::size_t i = 0; i + 1 < std::size(values); ++i)
    EXPECT_LT(cdx_compare(tag, cdx_numeric_key(values[i]), cdx_numeric_key(values[i + 1])), 0)
        << values[i];
}

TEST(CdxKey, CharacterAndLogicalKeys) {
  EXPECT_EQ(cdx_character_key("ANA", 6), "ANA   ");
  EXPECT_EQ(cdx_character_key("ANTONIO", 4), "ANTO");
  EXPECT_EQ(cdx_character_key("", 2), "  ");
  EXPECT_EQ(cdx_logical_key(true), "T");
  EXPECT_EQ(cdx_logical_key(false), "F");
  EXPECT_EQ(cdx_fill_byte('C'), ' ');
  EXPECT_EQ(cdx_fill_byte('N'), '\0');
  EXPECT_EQ(cdx_fill_byte('L'), '\0');
}

TEST(CdxKey, CompareByTypeAndPrefix) {
  CdxTagInfo chr;
  chr.key_type = 'C';
  CdxTagInfo num;
  num.key_type = 'N';
  // Character keys follow the collation, others raw bytes.
  EXPECT_LT(cdx_compare(chr, "\xc1LVARO", "B     "), 0);
  EXPECT_GT(cdx_compare(num, "\xc1LVARO", "B     "), 0);
  EXPECT_LT(cdx_compare(chr, "ANA   ", "ANAS  "), 0);
  EXPECT_EQ(cdx_compare(chr, "ANA", "ANA"), 0);
  struct Case {
    const char* entry;
    const char* key;
    int sign;
  } cases[] = {
      {"NUNEZ ", "NU", 0},
      {"NUNEZ ", "", 0},
      {"NUNEZ ", "NUNEZ   ", 0},
      {"NUNEZ ", "NUO", -1},
      {"NU\xd1"
       "EZ",
       "NUN", 1},
      {"A     ", "B", -1},
  };
  // A key longer than the entry is cut to the entry's length, so NUNEZ plus blanks still matches;
  // the high byte after NU ranks above N.
  for (const auto& c : cases) {
    int r = cdx_compare_prefix(chr, c.entry, c.key);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.entry << " / " << c.key;
  }
}

}  // namespace xbase
