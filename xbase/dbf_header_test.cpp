/*
 * Tests the header parser, the structure check for new tables and the header builder against
 * hand-made byte images. The helper header() lays out a 32-byte prefix, one 32-byte descriptor per
 * Desc and a 0x0D terminator, so a test can change single bytes before parsing. Each parse gets
 * the image's own size as the file size, unless the test shrinks it on purpose.
 */
#include "xbase/dbf_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "xbase/error.h"

namespace xbase {
namespace {

// A header with the given descriptors (name, type, byte 16, byte 17, byte 18).
struct Desc {
  const char* name;
  char type;
  std::uint8_t len, dec, flags;
};

// The header length is 32 + 32 per descriptor + extra. With one descriptor and the default extra
// of 2 that is 66, stored little-endian in bytes 8-9 as 66, 0.
std::vector<std::uint8_t> header(std::uint8_t version, const std::vector<Desc>& descs,
                                 int extra = 2) {
  std::size_t hl = 32 + 32 * descs.size() + std::size_t(extra);
  std::vector<std::uint8_t> b(hl, 0);
  b[0] = version;
  b[8] = std::uint8_t(hl & 0xFF);
  b[9] = std::uint8_t(hl >> 8);
  b[10] = 99;  // a wrong record length: the descriptors decide
  for (std::size_t i = 0; i < descs.size(); ++i) {
    std::uint8_t* d = &b[32 + 32 * i];
    std::memcpy(d, descs[i].name, std::strlen(descs[i].name));
    d[11] = std::uint8_t(descs[i].type);
    d[16] = descs[i].len;
    d[17] = descs[i].dec;
    d[18] = descs[i].flags;
  }
  // The terminator goes right after the last descriptor whatever `extra` is, so a larger extra
  // only adds zeroed room behind it.
  b[32 + 32 * descs.size()] = 0x0D;
  return b;
}

TEST(DbfHeader, ReadsDescriptorsAsTheRuntimeDoes) {
  // The first descriptor's bytes 16-17 (0x2C, 0x01) make a C length of 0x012C = 300. The hidden
  // _NullFlags column sits between AMT and the V field.
  auto b = header(0x30, {{"name", 'C', 0x2C, 0x01, 0},
                         {" amt", 'N', 8, 2, 0},
                         {"_NullFlags", '0', 1, 0, 0x01},
                         {"V", 'V', 10, 0, 0x02}});
  DbfHeader h = parse_dbf_header(b, b.size(), "t.dbf");
  ASSERT_EQ(h.fields.size(), 3u);  // the null-flags column is hidden
  EXPECT_EQ(h.fields[0].name, "NAME");
  EXPECT_EQ(h.fields[0].length, 300);  // byte 17 is the high byte for C
  EXPECT_EQ(h.fields[0].decimals, 0);
  EXPECT_EQ(h.fields[1].name, "AMT");
  // AMT starts after the deletion flag (1) and NAME (300), at 301. V's offset adds the hidden
  // column's byte, so a hidden column still takes record space.
  EXPECT_EQ(h.fields[1].offset, 301);
  EXPECT_EQ(h.fields[2].offset, 301 + 8 + 1);
  // 1 + 300 + 8 + 1 + 10 = 320, computed from the descriptors even though bytes 10-11 hold 99.
  EXPECT_EQ(h.record_length, 1 + 300 + 8 + 1 + 10);
  EXPECT_EQ(h.stored_record_length, 99);
  EXPECT_TRUE(h.vfp());
  // A header length with room for more slots still stops at the terminator.
  auto roomy = header(0x03, {{"A", 'L', 1, 0, 0}}, 64 + 2);
  EXPECT_EQ(parse_dbf_header(roomy, roomy.size(), "t.dbf").fields.size(), 1u);
}

TEST(DbfHeader, RefusesWhatTheRuntimeRefuses) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"version 0x8B", header(0x8B, {{"A", 'C', 1, 0, 0}})},
      {"unknown type", header(0x03, {{"A", 'Z', 1, 0, 0}})},
      {"date of length 7", header(0x03, {{"A", 'D', 7, 0, 0}})},
      {"memo of length 9", header(0xF5, {{"A", 'M', 9, 0, 0}})},
      {"decimals too many", header(0x03, {{"A", 'N', 4, 4, 0}})},
      {"no fields", header(0x03, {})},
      {"no terminator",
       [] {
         auto b = header(0x03, {{"A", 'C', 1, 0, 0}});
         // With one descriptor the terminator is at 32 + 32 = 64, so zeroing that byte removes it.
         b[64] = 0;
         return b;
       }()},
  };
  for (const Case& c : cases)
    EXPECT_THROW(parse_dbf_header(c.bytes, c.bytes.size(), "t"), Error) << c.what;
  auto b = header(0x03, {{"A", 'C', 1, 0, 0}});
  // Bytes 8-9 still claim 66 while the file size passed is 65.
  EXPECT_THROW(parse_dbf_header(b, b.size() - 1, "t"), Error);  // header longer than the file
}

TEST(DbfHeader, ChecksTheStructureOfANewTable) {
  struct Case {
    std::vector<FieldSpec> fields;
    bool ok;
  } cases[] = {
      {{{"a", 'C', 10, 0}, {"b", 'N', 8, 2}, {"c", 'D', 0, 0}, {"d", 'L', 0, 0}, {"e", 'M', 0, 0}},
       true},
      {{{"A", 'C', 10, 0}, {"a", 'C', 1, 0}}, false},  // names are compared in upper case
      {{{"TOO_LONG_NAME", 'C', 1, 0}}, false},
      {{{"A-B", 'C', 1, 0}}, false},
      {{{"A", 'C', 0, 0}}, false},
      {{{"A", 'N', 5, 4}}, false},
      {{{"A", 'X', 5, 0}}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    if (c.ok) {
      auto f = fields_from_specs(c.fields);
      // Index 2 is the D spec given width 0 and index 4 the M spec; the stored lengths come out as
      // 8 and 10.
      EXPECT_EQ(f[2].length, 8);
      EXPECT_EQ(f[4].length, 10);
      auto b = build_dbf_header(f, 2024, 3, 15);
      // The version byte of a new table with a memo field, the same value the refused memo case
      // above is built with.
      EXPECT_EQ(b[0], 0xF5);
      // Byte 1 is the year of the date, stored as year - 1900: 2024 - 1900 = 124.
      EXPECT_EQ(b[1], 124);
      // 32-byte prefix, five 32-byte descriptors, then the two bytes 0x0D 0x00, for 194 in all.
      EXPECT_EQ(b.size(), 32u + 5u * 32u + 2u);
    } else {
      EXPECT_THROW(fields_from_specs(c.fields), Error);
    }
  }
}

}  // namespace
}  // namespace xbase
