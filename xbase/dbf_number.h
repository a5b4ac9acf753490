// Text of N and F fields: Str()'s fixed-width conversion of a double (number_format.h) and the
// lenient read of number_scan.h, plus the exponent F fields allow. No rounding mode other than the
// runtime's, no locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xbase {

// The `width`-character text of `value` with `decimals` decimals, right-aligned, rounded half away
// from zero on a 16-significant-digit view of the double; nullopt when it does not fit (the caller
// stores asterisks and reports a width error).
std::optional<std::string> format_number(double value, int width, int decimals);

// The same text, or `width` asterisks when it does not fit.
std::string format_number_or_stars(double value, int width, int decimals);

// The value of a stored numeric text: leading blanks, tabs and line breaks skipped, an optional
// sign, digits, an optional point and digits; parsing stops at anything else and nothing parsed is
// 0. All digits are gathered into one integer that is divided once by the power of ten of the
// decimals read, so the result is bit-identical to what the runtime computes for index keys. With
// `exponent` (F fields) a trailing E+nn / E-nn is applied.
double parse_number(std::string_view text, bool exponent = false);

}  // namespace xbase
