// The number at the start of a text, read the way the runtime reads it for Val() and for numeric
// fields alike. Only the scan: the width and decimals Val() derives, and the exponent F fields
// allow, are left to those callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xbase {

struct NumberScan {
  bool negative = false;
  // All digits read, the point skipped, as one integer; `big` holds them instead once they no
  // longer fit a signed 64-bit integer.
  std::uint64_t whole = 0;
  bool overflow = false;
  double big = 0;
  int fraction_digits = 0;
  bool point_read = false;
  std::size_t point_at = 0;  // where the point read is; the text's size when there is none
  std::size_t stop = 0;      // the first character not taken

  // The digits divided once by the power of ten of the fraction digits, so that the result is
  // bit-identical to the runtime's (it is what index keys are built from); -0 for "-0".
  double value() const;
};

// Skips leading blanks, tabs and line breaks, then takes an optional sign, digits, an optional
// point and digits; nothing taken reads as 0.
NumberScan scan_number(std::string_view text);

}  // namespace xbase
