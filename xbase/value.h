// One value of the xBase runtime: NIL, character, memo, numeric (integer or double, with the
// display width and decimals that number-to-text needs), date (Julian day, 0 = empty) or logical.
// Values are plain data; the operators and functions over them live with the expression evaluator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/date.h"

namespace xbase {

enum class ValueType : std::uint8_t { Nil, Character, Memo, Numeric, Date, Logical };

// Standard display widths of computed numbers: 10, or 20 for numbers too long for 10 places.
int int_width(std::int64_t n);
int dbl_width(double x);

class Value {
 public:
  Value() = default;

  static Value nil() { return Value(); }
  static Value character(std::string_view text);
  static Value memo(std::string_view text);
  // An integer with the standard width unless one is given.
  static Value integer(std::int64_t n, int width = -1);
  // A double with the standard width unless one is given.
  static Value number(double x, int width = -1, int decimals = 0);
  static Value date(JulianDay day);
  static Value logical(bool b);

  // In-place setters: they keep the string's buffer, so that a value reused across evaluations
  // stops allocating once it has grown to the longest text it holds.
  void set_nil() { type_ = ValueType::Nil; }
  void set_string(std::string_view text, ValueType type = ValueType::Character);
  std::string& begin_string();  // empties the text and makes the value a character string
  void set_integer(std::int64_t n, int width = -1);
  void set_double(double x, int width = -1, int decimals = 0);
  void set_date(JulianDay day);
  void set_logical(bool b);

  ValueType type() const { return type_; }
  // The runtime's ValType() letter: U C M N D L.
  char type_letter() const;
  bool is_nil() const { return type_ == ValueType::Nil; }
  bool is_string() const { return type_ == ValueType::Character || type_ == ValueType::Memo; }
  bool is_numeric() const { return type_ == ValueType::Numeric; }
  bool is_date() const { return type_ == ValueType::Date; }
  bool is_logical() const { return type_ == ValueType::Logical; }

  std::string_view str() const { return text_; }
  std::string& text() { return text_; }  // the string of a character or memo value

  bool is_integer() const { return is_int_; }
  std::int64_t as_integer() const { return is_int_ ? i_ : std::int64_t(d_); }
  double as_double() const { return is_int_ ? double(i_) : d_; }
  int width() const { return width_; }
  int decimals() const { return decimals_; }
  void set_width(int width);

  JulianDay as_date() const { return date_; }
  bool as_logical() const { return logical_; }

 private:
  ValueType type_ = ValueType::Nil;
  bool is_int_ = true;
  bool logical_ = false;
  std::uint16_t width_ = 0;  // the runtime keeps both in 16 bits
  std::uint16_t decimals_ = 0;
  JulianDay date_ = 0;
  union {
    std::int64_t i_ = 0;
    double d_;
  };
  std::string text_;
};

}  // namespace xbase
