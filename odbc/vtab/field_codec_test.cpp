// Numbers written to N fields: the codec's direct path for short decimals gives exactly the table
// layer's text (or its overflow error) for every width and number of decimals; date-time fields.
#include "odbc/vtab/field_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "xbase/date.h"
#include "xbase/dbf_number.h"
#include "xbase/error.h"

namespace odbc::vtab {
namespace {

TEST(FieldCodecNumbers, SameTextAsTheTableLayer) {
  std::mt19937_64 random(7);
  std::vector<double> values = {0.0,      -0.0,       0.5,    -0.5,     0.05,        -0.05, 1,
                                -1,       20,         20.005, 2.675,    -2.675,      1e-7,  99999,
                                -99999,   123456.789, 0.125,  1e15,     -1e15,       1e300, 1.0 / 3,
                                9999.995, 0.0049999,  250.25, -7098.25, 123456789.12};
  std::uniform_int_distribution<long long> cents(-2000000000LL, 2000000000LL);
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (int i = 0; i < 20000; ++i) {
    const long long k = cents(random);
    values.push_back(static_cast<double>(k) / 100);
    values.push_back(static_cast<double>(k) / 1000 + 1);  // after an addition, as an UPDATE makes
    values.push_back(any(random));
  }
  for (int width : {1, 3, 5, 8, 10, 12, 20}) {
    for (int decimals : {0, 1, 2, 3, 4, 6}) {
      if (decimals && decimals + 2 > width) continue;
      Column column{"N", 'N', width, decimals};
      for (double v : values) {
        auto expected = xbase::format_number(v, width, decimals);
        if (expected) {
          ASSERT_EQ(encode_field(column, Cell::of_real(v), {}), *expected)
              << v << " as N(" << width << "," << decimals << ")";
        } else {
          ASSERT_THROW(encode_field(column, Cell::of_real(v), {}), xbase::Error)
              << v << " as N(" << width << "," << decimals << ")";
        }
      }
    }
  }
}

// N fields read back bit for bit as the table layer reads them, whatever the digits.
TEST(FieldCodecNumbers, ReadAsTheTableLayerReads) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<long long> digits(-999999999999999LL, 999999999999999LL);
  std::vector<std::string> texts = {"      0.00",
                                    "     -0.00",
                                    "  -.5",
                                    "1.",
                                    "  12.345678",
                                    "  99999999999999999999.99",
                                    "12345678901234567890123.5"};
  for (int i = 0; i < 20000; ++i) {
    std::string t = std::to_string(digits(random));
    const std::size_t point = 1 + static_cast<std::size_t>(random() % 14);
    if (point < t.size()) t.insert(t.size() - point, ".");
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    Column column{"N", 'N', static_cast<int>(t.size()), 2};
    Cell cell = decode_field(column, t, {});
    ASSERT_EQ(cell.kind, Cell::kReal) << t;
    const double expected = xbase::parse_number(t, false);
    ASSERT_EQ(std::memcmp(&cell.real, &expected, sizeof expected), 0) << t;
  }
}

std::string stamp(std::int32_t day, std::int32_t millis) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &day, 4);
  std::memcpy(out.data() + 4, &millis, 4);
  return out;
}

// Date-time fields read as "YYYY-MM-DD hh:mm:ss" text and take back what they gave, dates alone
// and the ISO forms; the blank value is day 0, read as NULL on Jet and as blank text on FoxPro.
TEST(FieldCodecDateTimes, ReadAndWrittenAsTimestampText) {
  const Column column{"CUANDO", 'T', 8, 0};
  const std::int32_t day = xbase::julian_from_ymd(2024, 3, 15);
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {
      {stamp(day, 0), "2024-03-15 00:00:00"},
      {stamp(day, ((13 * 60 + 5) * 60 + 9) * 1000), "2024-03-15 13:05:09"},
      {stamp(day, 86399999), "2024-03-15 23:59:59.999"},
      {stamp(xbase::julian_from_ymd(1, 1, 1), 1000), "0001-01-01 00:00:01"},
  };
  for (const Case& k : cases) {
    for (bool jet : {true, false}) {
      Cell cell = decode_field(column, k.bytes, {jet});
      ASSERT_EQ(cell.kind, Cell::kText) << k.text;
      EXPECT_EQ(cell.text, k.text);
      EXPECT_EQ(encode_field(column, cell, {jet}), k.bytes) << k.text;
    }
  }
  EXPECT_EQ(decode_field(column, stamp(0, 0), {true}).kind, Cell::kNull);
  EXPECT_EQ(decode_field(column, stamp(0, 0), {false}).text, "");
  EXPECT_EQ(decode_field(column, stamp(-5, 7), {true}).kind, Cell::kNull);  // damaged day

  struct Written {
    Cell value;
    std::string bytes;
  } written[] = {
      {Cell::null(), stamp(0, 0)},
      {Cell::of_text(""), stamp(0, 0)},
      {Cell::of_text("2024-03-15"), stamp(day, 0)},
      {Cell::of_text("15/03/2024"), stamp(day, 0)},
      {Cell::of_text("2024-03-15T10:30"), stamp(day, 37800000)},
      {Cell::of_text("2024-03-15 10:30:01.5"), stamp(day, 37801500)},
  };
  for (const Written& w : written)
    EXPECT_EQ(encode_field(column, w.value, {}), w.bytes) << w.value.text;
  for (const char* bad : {"2024-03-15 25:00:00", "2024-03-15 10:xx", "2024-02-30 10:00", "mañana"})
    EXPECT_THROW(encode_field(column, Cell::of_text(bad), {}), xbase::Error) << bad;
  EXPECT_EQ(declared_type(column), "DATETIME");
}

}  // namespace
}  // namespace odbc::vtab
