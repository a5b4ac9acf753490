// Test support: bytes shown as upper-case hexadecimal pairs separated by blanks ("80 00 1F"), so
// that expected binary keys and records read well in a table of cases. Header-only; for tests only.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

inline std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace test_support
