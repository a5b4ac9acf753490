/*
 * Text conversions for N and F fields. Formatting hands the whole job to append_number with a
 * Value of the given decimals, and turns a failure into nullopt or asterisks. Parsing takes
 * scan_number's value and, when asked, applies a trailing exponent itself.
 */
#include "xbase/dbf_number.h"

#include <cmath>

#include "xbase/number_format.h"
#include "xbase/number_scan.h"

namespace xbase {

std::optional<std::string> format_number(double value, int width, int decimals) {
  // Bad arguments give nullopt without formatting, so format_number_or_stars then returns width
  // asterisks, or an empty string when width is not positive.
  if (width <= 0 || decimals < 0) return std::nullopt;
  std::string text;
  if (!append_number(text, Value::number(value, 10, decimals), width, decimals))
    return std::nullopt;
  return text;
}

std::string format_number_or_stars(double value, int width, int decimals) {
  auto text = format_number(value, width, decimals);
  // A negative width is clamped to 0 so that the string constructor gets no huge size_t.
  return text ? *text : std::string(std::size_t(width > 0 ? width : 0), '*');
}

double parse_number(std::string_view text, bool exponent) {
  const NumberScan scan = scan_number(text);
  double result = scan.value();
  std::size_t i = scan.stop;
  // The exponent is read only where scan_number stopped: " 1.5E+02" stops at E, then + and the
  // digits 02 give e = 2, and 1.5 * 100 = 150.
  if (exponent && i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    std::size_t j = i + 1;
    bool neg_exp = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) neg_exp = text[j++] == '-';
    int e = 0;
    bool any = false;
    // Digits stop being gathered once e reaches 10000, which keeps the int from overflowing. pow()
    // then gives infinity or 0.
    for (; j < text.size() && text[j] >= '0' && text[j] <= '9' && e < 10000; ++j) {
      e = e * 10 + (text[j] - '0');
      any = true;
    }
    // When no digit follows the E or its sign, the mantissa stands as is: "1E" and "1E-" both read
    // as 1.
    if (any) result = neg_exp ? result / std::pow(10.0, e) : result * std::pow(10.0, e);
  }
  return result;
}

}  // namespace xbase
