/*
 * Reads the number at the start of a text: blanks, an optional sign, digits, then a point and
 * fraction digits, stopping at the first other character. Digits go into an unsigned integer until
 * the next one could overflow it, then into a double. value() divides by ten once for each
 * fraction digit.
 */
#include "xbase/number_scan.h"

#include <cmath>
#include <limits>

namespace xbase {

namespace {

// Beyond this the next digit could take the integer past INT64_MAX.
constexpr std::uint64_t kLastSafe =
    (std::uint64_t(std::numeric_limits<std::int64_t>::max()) - 9) / 10;

void add_digit(NumberScan& scan, int digit) {
  // Switches to the double before multiplying: a whole of at most kLastSafe keeps whole * 10 + 9
  // within INT64_MAX. Fraction digits accumulate here too and are scaled down later.
  if (!scan.overflow && scan.whole > kLastSafe) {
    scan.overflow = true;
    scan.big = double(scan.whole);
  }
  if (scan.overflow)
    scan.big = scan.big * 10 + digit;
  else
    scan.whole = scan.whole * 10 + std::uint64_t(digit);
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

double NumberScan::value() const {
  double magnitude = overflow ? big : double(whole);
  if (fraction_digits > 0) magnitude /= std::pow(10.0, fraction_digits);
  return negative ? -magnitude : magnitude;
}

NumberScan scan_number(std::string_view text) {
  const std::size_t n = text.size();
  NumberScan scan;
  scan.point_at = n;
  std::size_t i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  if (i < n && (text[i] == '-' || text[i] == '+')) scan.negative = text[i++] == '-';
  while (i < n && is_digit(text[i])) add_digit(scan, text[i++] - '0');
  if (i < n && text[i] == '.') {
    scan.point_read = true;
    scan.point_at = i++;
    while (i < n && is_digit(text[i])) {
      add_digit(scan, text[i++] - '0');
      ++scan.fraction_digits;
    }
  }
  scan.stop = i;
  return scan;
}

}  // namespace xbase
