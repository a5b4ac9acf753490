// Numbers to text and back as the runtime does it: the fixed-width conversion behind Str(),
// StrZero() and numeric fields, Val() with the width and decimals it infers from the text, and the
// runtime's Round() and Int(). Type checks and error codes belong to the callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace xbase {

// Appends exactly `size` characters: `value` right-aligned with `decimals` decimals (integers
// exactly, doubles rounded half away from zero on a 16-significant-digit view), or `size`
// asterisks and false when it does not fit. A size below 1 appends nothing and gives false.
bool append_number(std::string& out, const Value& value, int size, int decimals);

// Size and decimals of Str(x [, w [, d]]) from the number and the optional arguments (already
// truncated to integers).
struct NumberLayout {
  int size = 0;
  int decimals = 0;
};
NumberLayout str_layout(const Value& value, std::optional<int> width, std::optional<int> decimals);

// Str() and StrZero() texts.
std::string str(const Value& value, std::optional<int> width = std::nullopt,
                std::optional<int> decimals = std::nullopt);
void append_str(std::string& out, const Value& value, std::optional<int> width,
                std::optional<int> decimals);
// Turns a Str() text in place into StrZero()'s: leading blanks become zeros, the sign moves first.
void zero_fill(std::string& text, std::size_t from = 0);

// Val(): the number at the start of the text, with the kind, width and decimals the runtime
// derives from the text.
Value val(std::string_view text);

// Round(x, n), Int(x) and Abs(x) with the kinds and widths of their results.
Value round_number(const Value& x, int places);
Value int_number(const Value& x);
Value abs_number(const Value& x);

// Int()'s truncation: toward zero, with the runtime's nudge that turns 2.9999999999999996 into 3.
double truncate_number(double x);

}  // namespace xbase
