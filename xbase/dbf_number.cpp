#include "xbase/dbf_number.h"

#include <cmath>
#include <cstdint>

namespace xbase {

namespace {

// Next decimal digit of a fraction in [0, 1): the fraction moves one place left.
int next_digit(double& fraction) {
  double digit;
  fraction = std::modf(fraction * 10, &digit);
  return int(digit + 0.01);
}

}  // namespace

std::optional<std::string> format_number(double value, int width, int decimals) {
  if (width <= 0 || decimals < 0 || !std::isfinite(value)) return std::nullopt;
  const int size = width;
  const int point = decimals > 0 ? size - decimals - 1 : size;  // I: first position after digits
  if (point <= 0) return std::nullopt;
  std::string out(std::size_t(size), ' ');

  double whole;
  double fraction = std::modf(std::fabs(value), &whole);
  int first = -1;  // F: leftmost non-zero digit, -1 while undefined

  // Integer digits, right to left. The +0.01 nudges keep exact quotients from falling just short.
  int pos = point - 1;
  for (;;) {
    if (pos < 0) return std::nullopt;
    double q = whole / 10 + 0.01;
    double next;
    double frac = std::modf(q, &next);
    int digit = int(frac * 10 + 0.01);
    out[std::size_t(pos)] = char('0' + digit);
    if (digit != 0) first = pos;
    whole = next;
    --pos;
    if (whole < 1) break;
  }

  // Fraction digits, at most 16 significant digits in all.
  if (decimals > 0) {
    for (pos = point + 1; pos < size; ++pos) {
      int digit = next_digit(fraction);
      out[std::size_t(pos)] = char('0' + digit);
      if (first < 0 && digit != 0) first = pos - 1;
      if (first >= 0 && pos - first >= 16) break;
    }
  }

  // Rounding digit, with the runtime's bias that lets ...4999..9x patterns round up.
  int rounding = next_digit(fraction);
  int spare = first < 0 ? 0 : size - first - 16 - (decimals > 0 ? 1 : 0);  // Z
  if (rounding == 4 && spare < 0) {
    bool nines = true;
    int last = 0;
    for (int i = 0; i < -spare; ++i) {
      last = next_digit(fraction);
      if (i < -spare - 1 && last != 9) nines = false;
    }
    if (nines && last >= 2) rounding = 5;
  }
  bool round_up = rounding >= 5;

  pos = size - 1;
  while (pos >= 0) {
    if (pos == point && decimals > 0) {
      --pos;
      continue;
    }
    if (spare <= 0) break;
    char was = out[std::size_t(pos)];
    out[std::size_t(pos)] = '0';
    --spare;
    if (pos < point || pos == point + 1) round_up = was >= '5' && was <= '9';
    --pos;
  }
  if (round_up) {
    for (;;) {
      if (pos < 0) return std::nullopt;
      if (pos == point && decimals > 0) {
        --pos;
        continue;
      }
      char& c = out[std::size_t(pos)];
      if (c == '9') {
        c = '0';
        --pos;
        continue;
      }
      if (c == ' ') {
        c = '1';
        first = pos;
      } else {
        ++c;
        if (first < 0) first = pos;
      }
      break;
    }
  }

  if (value < 0 && first >= 0) {
    int sign = first >= point ? point - 2 : first - 1;
    if (sign < 0) return std::nullopt;
    out[std::size_t(sign)] = '-';
  }
  if (decimals > 0) out[std::size_t(point)] = '.';
  return out;
}

std::string format_number_or_stars(double value, int width, int decimals) {
  auto text = format_number(value, width, decimals);
  return text ? *text : std::string(std::size_t(width > 0 ? width : 0), '*');
}

double parse_number(std::string_view text, bool exponent) {
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint64_t whole = 0;
  double big = 0;  // used once the integer would overflow
  bool overflow = false;
  int scale = 0;
  bool in_fraction = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !in_fraction) {
      in_fraction = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    int digit = c - '0';
    if (!overflow && whole > (UINT64_MAX - 9) / 10 / 2) {  // keep within int64
      overflow = true;
      big = double(whole);
    }
    if (overflow)
      big = big * 10 + digit;
    else
      whole = whole * 10 + std::uint64_t(digit);
    if (in_fraction) ++scale;
  }
  double result = overflow ? big : double(std::int64_t(whole));
  if (negative) result = -result;
  if (scale > 0) result /= std::pow(10.0, scale);
  if (exponent && i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    std::size_t j = i + 1;
    bool neg_exp = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) neg_exp = text[j++] == '-';
    int e = 0;
    bool any = false;
    for (; j < text.size() && text[j] >= '0' && text[j] <= '9' && e < 10000; ++j) {
      e = e * 10 + (text[j] - '0');
      any = true;
    }
    if (any) result = neg_exp ? result / std::pow(10.0, e) : result * std::pow(10.0, e);
  }
  return result;
}

}  // namespace xbase
