#include "xbase/number_format.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "xbase/number_scan.h"

namespace xbase {

namespace {

constexpr int kPrecision = 16;  // significant digits a double is shown with

// Writes an integer into buf[0, size); false when it does not fit.
bool format_integer(char* buf, std::int64_t n, int size, int decimals) {
  int point = decimals > 0 ? size - decimals - 1 : size;
  if (point <= 0) return false;
  bool negative = n < 0;
  std::uint64_t magnitude = negative ? 0 - std::uint64_t(n) : std::uint64_t(n);
  int pos = point;
  do {
    if (pos == 0) return false;
    buf[--pos] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) {
    if (pos == 0) return false;
    buf[--pos] = '-';
  }
  std::memset(buf, ' ', std::size_t(pos));
  if (decimals > 0) {
    buf[point] = '.';
    std::memset(buf + point + 1, '0', std::size_t(decimals));
  }
  return true;
}

// Next decimal digit of a fraction in [0, 1); the fraction moves one place left.
int take_digit(double& fraction) {
  double digit;
  fraction = std::modf(fraction * 10, &digit);
  return int(digit + 0.01);
}

// Writes a double into buf[0, size) the way the runtime does: digits of the integer part from
// the right, fraction digits up to 16 significant digits, then rounding on the next digit. The
// +0.01 nudges keep exact quotients from falling just short of a digit; they are part of the
// result and must stay.
bool format_double(char* buf, double x, int size, int decimals) {
  if (!std::isfinite(x)) return false;
  const int point = decimals > 0 ? size - decimals - 1 : size;
  if (point <= 0) return false;
  std::memset(buf, ' ', std::size_t(size));

  double whole;
  double fraction = std::modf(std::fabs(x), &whole);
  int first = -1;  // leftmost non-zero digit written; -1 while there is none

  int pos = point;
  for (;;) {
    if (pos == 0) return false;
    --pos;
    double rest;
    double digit = std::modf(whole / 10 + 0.01, &rest) * 10;
    int d = int(digit + 0.01);
    if (d > 9) d = 9;  // only reachable beyond 2^53, where the digits are noise anyway
    buf[pos] = char('0' + d);
    if (d != 0) first = pos;
    whole = rest;
    if (whole < 1) break;
  }

  if (decimals > 0) {
    for (pos = point + 1; pos < size; ++pos) {
      int d = take_digit(fraction);
      buf[pos] = char('0' + d);
      if (first < 0) {
        if (d != 0) first = pos - 1;
      } else if (pos - first >= kPrecision) {
        break;
      }
    }
  }

  // Positions beyond the 16 significant digits are zeroed; `spare` counts them (negative: how
  // many more digits the precision would allow).
  int spare = first < 0 ? 0 : size - first - kPrecision - (decimals > 0 ? 1 : 0);
  int next = take_digit(fraction);
  if (next == 4 && spare < 0) {
    // A ...4999..9x tail (x >= 2) is a decimal half that the binary value fell just short of.
    bool half = true;
    for (int i = -spare; i > 0; --i) {
      int d = take_digit(fraction);
      if (i > 1 ? d < 9 : d < 2) {
        half = false;
        break;
      }
    }
    if (half) next = 5;
  }
  bool carry = next >= 5;

  pos = size;
  bool overflow = true;
  while (pos-- > 0) {
    if (decimals > 0 && pos == point) continue;
    if (spare > 0) {
      if (decimals == 0 || pos <= point + 1) carry = buf[pos] >= '5';
      buf[pos] = '0';
      --spare;
    } else if (carry) {
      if (buf[pos] == '9') {
        buf[pos] = '0';
      } else {
        if (buf[pos] < '0') {  // the blank left of the digits
          buf[pos] = '1';
          first = pos;
        } else {
          ++buf[pos];
          if (first < 0) first = pos;
        }
        overflow = false;
        break;
      }
    } else {
      overflow = false;
      break;
    }
  }
  if (overflow) return false;

  if (x < 0 && first >= 0) {
    int sign = (decimals > 0 && first >= point) ? point - 2 : first - 1;
    if (sign < 0) return false;
    buf[sign] = '-';
  }
  if (decimals > 0) buf[point] = '.';
  return true;
}

}  // namespace

bool append_number(std::string& out, const Value& value, int size, int decimals) {
  if (size < 1) return false;
  if (decimals < 0) decimals = 0;
  std::size_t start = out.size();
  out.resize(start + std::size_t(size));
  char* buf = out.data() + start;
  bool ok = value.is_integer() ? format_integer(buf, value.as_integer(), size, decimals)
                               : format_double(buf, value.as_double(), size, decimals);
  if (!ok) std::memset(buf, '*', std::size_t(size));
  return ok;
}

NumberLayout str_layout(const Value& value, std::optional<int> width, std::optional<int> decimals) {
  int w = value.width();
  int d = value.decimals();
  if (w > 90) w = 90;
  if (width) {
    w = *width < 1 ? 10 : *width;
    d = 0;
  }
  if (w > 1 && decimals) {
    d = *decimals <= 0 ? 0 : *decimals;
    if (d > 0 && width) w -= d + 1;
  }
  return {d > 0 ? w + 1 + d : w, d};
}

void append_str(std::string& out, const Value& value, std::optional<int> width,
                std::optional<int> decimals) {
  NumberLayout layout = str_layout(value, width, decimals);
  append_number(out, value, layout.size, layout.decimals);
}

std::string str(const Value& value, std::optional<int> width, std::optional<int> decimals) {
  std::string out;
  append_str(out, value, width, decimals);
  return out;
}

void zero_fill(std::string& text, std::size_t from) {
  std::size_t minus = text.find('-', from);
  if (minus != std::string::npos) text[minus] = ' ';
  for (std::size_t i = from; i < text.size() && text[i] == ' '; ++i) text[i] = '0';
  if (minus != std::string::npos && from < text.size()) text[from] = '-';
}

Value val(std::string_view text) {
  const std::size_t n = text.size();
  const NumberScan scan = scan_number(text);
  std::size_t point_at = scan.point_at;

  long decimals = 0;
  if (scan.point_read) {
    decimals = scan.fraction_digits + long(n - scan.stop);
  } else {
    std::size_t later = text.find('.', scan.stop);
    if (later != std::string_view::npos) {
      point_at = later;
      decimals = long(n - later - 1);
    }
  }
  bool is_double = scan.overflow || point_at != n;
  bool negative = scan.negative;

  double dvalue = scan.value();
  std::int64_t ivalue = negative ? -std::int64_t(scan.whole) : std::int64_t(scan.whole);

  const std::size_t k = point_at;
  long width;
  bool zero = is_double ? dvalue == 0 : ivalue == 0;
  if (k > 10)
    width = is_double ? dbl_width(dvalue) : int_width(ivalue);
  else if (decimals == 0)
    width = n == 0 ? 10 : long(n);
  else if (k == 0)
    width = 1;
  else if (negative && k == 1 && !zero)
    width = 2;
  else
    width = long(k);
  if (width > 0xFFFF) width = 0xFFFF;
  if (decimals > 0xFFFF) decimals = 0xFFFF;

  if (is_double) return Value::number(dvalue, int(width), int(decimals));
  return Value::integer(ivalue, int(width));
}

Value round_number(const Value& x, int places) {
  if (x.is_integer() && places == 0) return x;
  double v = x.as_double();
  double y = std::fabs(v);
  if (places >= 0)
    y = y * std::pow(10.0, places) * 10;
  else
    y = y / std::pow(10.0, -places) * 10;
  y = (y + 5) / 10;
  y *= 1.0000000000000002;
  y = std::trunc(y);
  if (places >= 0)
    y /= std::pow(10.0, places);
  else
    y *= std::pow(10.0, -places);
  if (v < 0) y = -y;
  if (places > 0) return Value::number(y, -1, places);
  if (std::fabs(y) < 9.2e18) return Value::integer(std::int64_t(y));
  return Value::number(y, -1, 0);
}

double truncate_number(double x) {
  return std::trunc(x * 1.0000000000000002);
}

Value int_number(const Value& x) {
  if (x.is_integer()) return x;
  double t = truncate_number(x.as_double());
  if (std::fabs(t) < 9.2e18) return Value::integer(std::int64_t(t), x.width());
  return Value::number(t, x.width(), 0);
}

Value abs_number(const Value& x) {
  if (x.is_integer()) {
    std::int64_t n = x.as_integer();
    if (n >= 0) return x;
    if (n == std::numeric_limits<std::int64_t>::min()) return Value::number(-double(n), -1, 0);
    return Value::integer(-n, 10);
  }
  return Value::number(std::fabs(x.as_double()), -1, x.decimals());
}

}  // namespace xbase
