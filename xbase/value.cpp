/*
 * Builds and reassigns xBase values. Each named constructor starts from a default NIL value and
 * calls the matching in-place setter. The numeric setters fill in a standard width when none is
 * given and fit width and decimals into 16 bits.
 */
#include "xbase/value.h"

namespace xbase {

// Integers from -999999999 through 9999999999 get width 10 and any other value gets 20, so
// 10000000000 and -1000000000 both give 20.
int int_width(std::int64_t n) {
  return (n < -999999999LL || n > 9999999999LL) ? 20 : 10;
}

int dbl_width(double x) {
  return (x > 9999999999.0 || x < -999999999.0) ? 20 : 10;
}

namespace {

// Out-of-range counts are pinned rather than wrapped: -3 becomes 0 and 70000 becomes 65535.
std::uint16_t clamp16(int n) {
  return std::uint16_t(n < 0 ? 0 : n > 0xFFFF ? 0xFFFF : n);
}

}  // namespace

Value Value::character(std::string_view text) {
  Value v;
  v.set_string(text);
  return v;
}

Value Value::memo(std::string_view text) {
  Value v;
  v.set_string(text, ValueType::Memo);
  return v;
}

Value Value::integer(std::int64_t n, int width) {
  Value v;
  v.set_integer(n, width);
  return v;
}

Value Value::number(double x, int width, int decimals) {
  Value v;
  v.set_double(x, width, decimals);
  return v;
}

Value Value::date(JulianDay day) {
  Value v;
  v.set_date(day);
  return v;
}

Value Value::logical(bool b) {
  Value v;
  v.set_logical(b);
  return v;
}

void Value::set_string(std::string_view text, ValueType type) {
  type_ = type;
  text_.assign(text.data(), text.size());
}

std::string& Value::begin_string() {
  type_ = ValueType::Character;
  text_.clear();
  return text_;
}

void Value::set_integer(std::int64_t n, int width) {
  type_ = ValueType::Numeric;
  is_int_ = true;
  i_ = n;
  // A negative width asks for the standard one, so width -1 with n = 42 stores 10.
  width_ = clamp16(width < 0 ? int_width(n) : width);
  decimals_ = 0;
}

void Value::set_double(double x, int width, int decimals) {
  type_ = ValueType::Numeric;
  is_int_ = false;
  d_ = x;
  width_ = clamp16(width < 0 ? dbl_width(x) : width);
  decimals_ = clamp16(decimals);
}

void Value::set_width(int width) {
  width_ = clamp16(width);
}

void Value::set_date(JulianDay day) {
  type_ = ValueType::Date;
  date_ = day;
}

void Value::set_logical(bool b) {
  type_ = ValueType::Logical;
  logical_ = b;
}

char Value::type_letter() const {
  switch (type_) {
    case ValueType::Nil:
      return 'U';
    case ValueType::Character:
      return 'C';
    case ValueType::Memo:
      return 'M';
    case ValueType::Numeric:
      return 'N';
    case ValueType::Date:
      return 'D';
    case ValueType::Logical:
      return 'L';
  }
  // Reached only for a type value outside the enumerators.
  return 'U';
}

}  // namespace xbase
