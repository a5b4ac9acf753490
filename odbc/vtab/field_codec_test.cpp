// Numbers written to N fields: the codec's direct path for short decimals gives exactly the table
// layer's text (or its overflow error) for every width and number of decimals.
#include "odbc/vtab/field_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

}  // namespace
}  // namespace odbc::vtab
