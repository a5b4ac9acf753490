// The operators of the expression language over values: arithmetic with the runtime's result
// widths and decimals, string concatenation and "-", date arithmetic, and the comparisons with
// ESWIN collation and the non-exact "=" of SET EXACT OFF. Also the compile-time folding of two
// number literals, which keeps the runtime compiler's own widths and decimals.
#pragma once

#include <string_view>

#include "xbase/value.h"

namespace xbase {

enum class BinaryOp {
  Plus,
  Minus,
  Mult,
  Div,
  Mod,
  Power,
  Equal,       // =   (prefix rule on strings unless SET EXACT is on)
  ExactEqual,  // ==
  NotEqual,    // != <> #
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  Contains,  // $
};

// The operator's text and the sub-code of its argument error.
std::string_view op_text(BinaryOp op);
int op_subcode(BinaryOp op);

// a op b into out, which must be neither a nor b. Type mismatches raise the runtime's argument
// errors; division and modulus by zero raise a defaultable error of generic code 5.
void apply_binary(BinaryOp op, const Value& a, const Value& b, Value& out);
// Unary minus (argument error 1080 for anything but a number).
void apply_negate(const Value& a, Value& out);

// Three-way comparison of two strings as "<", "=" and friends see them: non-exact prefix rule
// (SET EXACT OFF) or trailing-blank-insensitive (ON), ESWIN weights.
int compare_strings(std::string_view a, std::string_view b);

// Folds a op b for two number literals the way the runtime's compiler does (10/2 is the integer
// 5, 7%3 the integer 1, a product of decimals keeps at most 2 decimals). False when the compiler
// leaves the operation to run time (division by zero, non-numbers).
bool fold_numbers(BinaryOp op, const Value& a, const Value& b, Value& out);

// A double as a day count or an index: truncated toward zero and kept inside +-2^53.
std::int64_t truncate_to_int(double x);

}  // namespace xbase
