/*
 * Tests the code page against values written out independently of the implementation. It covers
 * the full 256-byte collation order, case mapping and character classes over every byte, and
 * ordering of chosen pairs in both argument orders. It also checks UTF-8 conversion round trips
 * and the refusal of malformed or unmappable input.
 */
#include "xbase/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace xbase {

// The full collation sequence, written out byte by byte as the runtime sorts them.
std::vector<unsigned char> expected_order() {
  // Built in the same segments as the implementation but with letters spelled as byte values, so
  // any change to the letter lists or their order shows up as a mismatch.
  std::vector<unsigned char> order;
  for (int c = 0; c <= 0x40; ++c) order.push_back(static_cast<unsigned char>(c));
  for (unsigned char c :
       {0x41, 0xC1, 0xC0, 0xC4, 0x42, 0x43, 0xC7, 0x44, 0x45, 0xC9, 0xC8, 0xCB, 0x46, 0x47, 0x48,
        0x49, 0xCD, 0xCC, 0xCF, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0xD1, 0x4F, 0xD3, 0xD2, 0xD6, 0x50,
        0x51, 0x52, 0x53, 0x54, 0x55, 0xDA, 0xD9, 0xDC, 0x56, 0x57, 0x58, 0x59, 0x5A})
    order.push_back(c);
  for (int c = 0x5B; c <= 0x60; ++c) order.push_back(static_cast<unsigned char>(c));
  for (unsigned char c :
       {0x61, 0xE1, 0xE0, 0xE4, 0x62, 0x63, 0xE7, 0x64, 0x65, 0xE9, 0xE8, 0xEB, 0x66, 0x67, 0x68,
        0x69, 0xED, 0xEC, 0xEF, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0xF1, 0x6F, 0xF3, 0xF2, 0xF6, 0x70,
        0x71, 0x72, 0x73, 0x74, 0x75, 0xFA, 0xF9, 0xFC, 0x76, 0x77, 0x78, 0x79, 0x7A})
    order.push_back(c);
  // The last two segments are 0x7B..0xBF, then the bytes from 0xC0 upward that are in neither
  // letter list.
  for (int c = 0x7B; c <= 0xBF; ++c) order.push_back(static_cast<unsigned char>(c));
  for (unsigned char c :
       {0xC2, 0xC3, 0xC5, 0xC6, 0xCA, 0xCE, 0xD0, 0xD4, 0xD5, 0xD7, 0xD8, 0xDB, 0xDD, 0xDE, 0xDF,
        0xE2, 0xE3, 0xE5, 0xE6, 0xEA, 0xEE, 0xF0, 0xF4, 0xF5, 0xF7, 0xF8, 0xFB, 0xFD, 0xFE, 0xFF})
    order.push_back(c);
  return order;
}

TEST(Eswin, WeightsFollowTheCollationSequence) {
  auto order = expected_order();
  ASSERT_EQ(order.size(), 256u);
  // weight(order[i]) == i for every i means order is exactly the bytes sorted by weight. The size
  // assertion runs first so that indexing up to 255 stays in range.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(eswin::weight(order[i]), i) << "byte " << int(order[i]);
}

TEST(Eswin, CaseMappingChangesOnlyTheLetterPairs) {
  const std::string up =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xc0\xc1\xc4\xc7\xc8\xc9\xcb\xcc\xcd\xcf\xd1"
      "\xd2\xd3\xd6\xd9\xda\xdc";
  const std::string low =
      "abcdefghijklmnopqrstuvwxyz\xe0\xe1\xe4\xe7\xe8\xe9\xeb\xec\xed\xef\xf1"
      "\xf2\xf3\xf6\xf9\xfa\xfc";
  ASSERT_EQ(up.size(), 43u);
  EXPECT_EQ(eswin::upper(low), up);
  EXPECT_EQ(eswin::lower(up), low);
  int changed = 0;
  for (int c = 0; c < 256; ++c) {
    auto b = static_cast<unsigned char>(c);
    bool letter = up.find(char(b)) != std::string::npos || low.find(char(b)) != std::string::npos;
    EXPECT_EQ(eswin::is_alpha(b), letter) << c;
    EXPECT_EQ(eswin::is_upper(b), up.find(char(b)) != std::string::npos) << c;
    EXPECT_EQ(eswin::is_lower(b), low.find(char(b)) != std::string::npos) << c;
    EXPECT_EQ(eswin::is_digit(b), c >= '0' && c <= '9') << c;
    if (eswin::upper(b) != b) ++changed;
    if (eswin::lower(b) != b) ++changed;
  }
  // 86 is the 43 upper-case bytes changed by lower() plus the 43 lower-case bytes changed by
  // upper(); any extra or missing mapping changes the count.
  EXPECT_EQ(changed, 86);
  // Letters outside the lists stay as they are.
  for (unsigned char c : {0xE2, 0xFF, 0x9A, 0x9C, 0xDF, 0xB5, 0xAA, 0xBA, 0xC2, 0xD8}) {
    EXPECT_EQ(eswin::upper(c), c);
    EXPECT_EQ(eswin::lower(c), c);
  }
}

TEST(Eswin, CompareUsesWeightsThenLength) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"ANA", "ANAS", -1}, {"ANA ", "ANAS", -1}, {"Z", "a", -1},    {"Z", "[", -1},
      {"_", "a", -1},      {"\xd1", "O", -1},    {"N", "\xd1", -1}, {"\xe1", "Z", 1},
      {"a", "\xe1", -1},   {"\xe1", "b", -1},    {"\xc2", "z", 1},  {"abc", "abc", 0},
      {"", "", 0},         {"", "a", -1},        {"\xc7", "D", -1}, {"ANTONIO", "\xc1LVARO", -1},
      {"\xff", "\xfe", 1}, {"0", "A", -1},
  };
  for (const auto& c : cases) {
    int r = eswin::compare(c.a, c.b);
    // compare returns a weight difference, so only its sign is checked. Repeating each case with
    // swapped arguments confirms the opposite sign.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    int back = eswin::compare(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(Cp1252, ToUtf8AndBack) {
  struct Case {
    std::string cp;
    std::string utf8;
  } cases[] = {
      {"abc", "abc"},
      {"Atenci\xf3n", "Atenci\xc3\xb3n"},
      {"\x80", "\xe2\x82\xac"},
      {"\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      {"\x9f\xff", "\xc5\xb8\xc3\xbf"},
      {std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp1252_to_utf8(c.cp), c.utf8);
    // The optional result compares equal to the string only when it holds that value.
    EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp);
  }
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // Converting all 256 bytes and back checks that every byte survives, including the unassigned
  // ones that become code points of the same value.
  EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(all)), all);
}

TEST(Cp1252, Utf8WithoutAByteIsRefused) {
  // Each input is either malformed UTF-8 (truncated, overlong, surrogate, bad lead or stray
  // continuation byte) or a valid character with no byte, and every one must yield nullopt.
  for (std::string bad : {"\xe4\xb8\xad", "\xc2\x80", "\xc3", "\xc3(", "\xe2\x82", "\xc0\xaf",
                          "\xed\xa0\x80", "\xf0\x9f\x98\x80", "\xff", "\x80"})
    EXPECT_FALSE(utf8_to_cp1252(bad).has_value()) << bad;
}

}  // namespace xbase
