/*
 * Implements the operators on Value. apply_binary picks a case by operator and then by operand
 * types, and every pair it does not accept ends in one argument error carrying the operator's text
 * and subcode. Integer pairs stay integer until checked arithmetic overflows, then fall back to
 * double; other numbers carry a decimal count. String comparisons follow settings().exact, and
 * dates are day numbers clamped to JulianDay's range. fold_numbers is the compile-time variant
 * used by the node builder, and it may keep integers where run time gives doubles.
 */
#include "xbase/expr_ops.h"

#include <cmath>
#include <limits>

#include "xbase/codepage.h"
#include "xbase/expr_error.h"
#include "xbase/settings.h"

namespace xbase {

namespace {

constexpr int kSetDecimals = 2;  // SET DECIMALS: the runtime default, never changed

// Date arithmetic is done in int64 and clamped here, so a date plus a huge number gives the
// largest representable day rather than wrapping.
JulianDay clamp_day(std::int64_t day) {
  if (day > std::numeric_limits<JulianDay>::max()) return std::numeric_limits<JulianDay>::max();
  if (day < std::numeric_limits<JulianDay>::min()) return std::numeric_limits<JulianDay>::min();
  return JulianDay(day);
}

// A number added to or taken from a date counts whole days, truncated toward zero.
std::int64_t day_count(const Value& n) {
  // Goes through truncate_to_int, so 2.9 counts as 2 days and -2.9 as -2.
  return n.is_integer() ? n.as_integer() : truncate_to_int(n.as_double());
}

// Checked integer add or subtract; on overflow the result is recomputed in double with zero
// decimals. Mixed or double operands keep the larger decimal count, so 1.5 + 2.25 carries 2.
void add_numbers(const Value& a, const Value& b, bool subtract, Value& out) {
  if (a.is_integer() && b.is_integer()) {
    std::int64_t r;
    bool overflow = subtract ? __builtin_sub_overflow(a.as_integer(), b.as_integer(), &r)
                             : __builtin_add_overflow(a.as_integer(), b.as_integer(), &r);
    if (!overflow) {
      out.set_integer(r);
      return;
    }
    double d = subtract ? double(a.as_integer()) - double(b.as_integer())
                        : double(a.as_integer()) + double(b.as_integer());
    out.set_double(d, -1, 0);
    return;
  }
  double d = subtract ? a.as_double() - b.as_double() : a.as_double() + b.as_double();
  out.set_double(d, -1, std::max(a.decimals(), b.decimals()));
}

// Like add_numbers, but double products carry the sum of the decimal counts, so 1.5 * 2.25 carries
// 3.
void multiply_numbers(const Value& a, const Value& b, Value& out) {
  if (a.is_integer() && b.is_integer()) {
    std::int64_t r;
    if (!__builtin_mul_overflow(a.as_integer(), b.as_integer(), &r)) {
      out.set_integer(r);
      return;
    }
    out.set_double(double(a.as_integer()) * double(b.as_integer()), -1, 0);
    return;
  }
  out.set_double(a.as_double() * b.as_double(), -1, a.decimals() + b.decimals());
}

bool is_zero(const Value& n) {
  return n.is_integer() ? n.as_integer() == 0 : n.as_double() == 0;
}

// The error is marked defaultable, which lets BinaryNode ask the context for a substitute result.
[[noreturn]] void raise_zero_division(BinaryOp op, const Value& a, const Value& b) {
  Error e("Zero divisor");
  e.subsystem("BASE", op == BinaryOp::Div ? kSubZeroDivide : kSubZeroModulus)
      .gen(kGenZeroDiv)
      .op(std::string(op_text(op)))
      .arg(value_display(a))
      .arg(value_display(b))
      .defaultable();
  throw e;
}

int compare_numbers(const Value& a, const Value& b) {
  if (a.is_integer() && b.is_integer())
    return a.as_integer() < b.as_integer() ? -1 : a.as_integer() > b.as_integer() ? 1 : 0;
  double x = a.as_double(), y = b.as_double();
  return x < y ? -1 : x > y ? 1 : 0;
}

// Three-way comparison of two values of comparable types; false when the types do not compare.
bool compare_values(const Value& a, const Value& b, int& result) {
  // Strings are compared before the type check, so strings of different string types still
  // compare.
  if (a.is_string() && b.is_string()) {
    result = compare_strings(a.str(), b.str());
    return true;
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case ValueType::Numeric:
      result = compare_numbers(a, b);
      return true;
    case ValueType::Date:
      result = a.as_date() < b.as_date() ? -1 : a.as_date() > b.as_date() ? 1 : 0;
      return true;
    case ValueType::Logical:
      // Logical order puts .F. before .T.
      result = int(a.as_logical()) - int(b.as_logical());
      return true;
    default:
      return false;
  }
}

// The trailing blanks of a move to the end, keeping the total length: "AB  " - "CD" gives "ABCD
// ".
void string_minus(std::string_view a, std::string_view b, Value& out) {
  std::size_t kept = a.find_last_not_of(' ');
  kept = kept == std::string_view::npos ? 0 : kept + 1;
  std::string& s = out.begin_string();
  s.reserve(a.size() + b.size());
  s.append(a.data(), kept);
  s.append(b.data(), b.size());
  s.append(a.size() - kept, ' ');
}

}  // namespace

std::int64_t truncate_to_int(double x) {
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  // NaN gives 0, and values beyond plus or minus 2^53 are clamped because converting an
  // out-of-range double to int64 is undefined; 1e300 becomes 9007199254740992.
  if (std::isnan(x)) return 0;
  if (x > kLimit) return std::int64_t(kLimit);
  if (x < -kLimit) return -std::int64_t(kLimit);
  return std::int64_t(x);
}

std::string_view op_text(BinaryOp op) {
  switch (op) {
    case BinaryOp::Plus:
      return "+";
    case BinaryOp::Minus:
      return "-";
    case BinaryOp::Mult:
      return "*";
    case BinaryOp::Div:
      return "/";
    case BinaryOp::Mod:
      return "%";
    case BinaryOp::Power:
      return "**";
    case BinaryOp::Equal:
      return "=";
    case BinaryOp::ExactEqual:
      return "==";
    case BinaryOp::NotEqual:
      return "<>";
    case BinaryOp::Less:
      return "<";
    case BinaryOp::LessEqual:
      return "<=";
    case BinaryOp::Greater:
      return ">";
    case BinaryOp::GreaterEqual:
      return ">=";
    case BinaryOp::Contains:
      return "$";
  }
  return "?";
}

// Paired with op_text in every argument error that apply_binary raises; a value outside the
// enumerators gives 0.
int op_subcode(BinaryOp op) {
  switch (op) {
    case BinaryOp::Plus:
      return 1081;
    case BinaryOp::Minus:
      return 1082;
    case BinaryOp::Mult:
      return 1083;
    case BinaryOp::Div:
      return 1084;
    case BinaryOp::Mod:
      return 1085;
    case BinaryOp::Power:
      return 1088;
    case BinaryOp::Equal:
      return 1071;
    case BinaryOp::ExactEqual:
      return 1070;
    case BinaryOp::NotEqual:
      return 1072;
    case BinaryOp::Less:
      return 1073;
    case BinaryOp::LessEqual:
      return 1074;
    case BinaryOp::Greater:
      return 1075;
    case BinaryOp::GreaterEqual:
      return 1076;
    case BinaryOp::Contains:
      return 1109;
  }
  return 0;
}

int compare_strings(std::string_view a, std::string_view b) {
  // The comparison covers the shorter length, and then the longer side must hold only blanks to be
  // equal: "AB  " equals "AB", while "ABC" is greater.
  if (settings().exact) {
    // Trailing blanks do not count: the longer text must continue with blanks only.
    std::size_t common = std::min(a.size(), b.size());
    int r = eswin::compare(a.substr(0, common), b.substr(0, common));
    if (r != 0) return r < 0 ? -1 : 1;
    if (a.size() > common)
      return a.find_first_not_of(' ', common) == std::string_view::npos ? 0 : 1;
    if (b.size() > common)
      return b.find_first_not_of(' ', common) == std::string_view::npos ? 0 : -1;
    return 0;
  }
  // With EXACT off, the right side acts as a prefix: an empty right side equals anything and "ABC"
  // equals "AB", but "AB" is less than "ABC" because the right side is longer.
  if (b.empty()) return 0;
  if (a.empty()) return -1;
  std::size_t common = std::min(a.size(), b.size());
  int r = eswin::compare(a.substr(0, common), b.substr(0, common));
  if (r != 0) return r < 0 ? -1 : 1;
  return b.size() > a.size() ? -1 : 0;
}

void apply_negate(const Value& a, Value& out) {
  if (!a.is_numeric()) raise_argument_error(1080, "-", {&a});
  if (a.is_integer()) {
    // Negating INT64_MIN would overflow, so that one case becomes a double.
    if (a.as_integer() == std::numeric_limits<std::int64_t>::min())
      out.set_double(-double(a.as_integer()), -1, 0);
    else
      out.set_integer(-a.as_integer());
  } else {
    out.set_double(-a.as_double(), -1, a.decimals());
  }
}

void apply_binary(BinaryOp op, const Value& a, const Value& b, Value& out) {
  const bool numbers = a.is_numeric() && b.is_numeric();
  switch (op) {
    case BinaryOp::Plus:
      if (numbers) return add_numbers(a, b, false, out);
      if (a.is_string() && b.is_string()) {
        // The combined length is checked before building, so an oversized result is never
        // allocated.
        if (a.str().size() + b.str().size() > std::size_t(kMaxStringLength))
          raise_string_overflow("+");
        std::string& s = out.begin_string();
        s.reserve(a.str().size() + b.str().size());
        s.append(a.str());
        s.append(b.str());
        return;
      }
      if (a.is_date() && b.is_numeric()) return out.set_date(clamp_day(a.as_date() + day_count(b)));
      if (a.is_numeric() && b.is_date()) return out.set_date(clamp_day(b.as_date() + day_count(a)));
      // Adding two dates gives the sum of their day numbers as a date, clamped like the other date
      // results.
      if (a.is_date() && b.is_date())
        return out.set_date(clamp_day(std::int64_t(a.as_date()) + b.as_date()));
      break;
    case BinaryOp::Minus:
      if (numbers) return add_numbers(a, b, true, out);
      if (a.is_string() && b.is_string()) {
        if (a.str().size() + b.str().size() > std::size_t(kMaxStringLength))
          raise_string_overflow("-");
        return string_minus(a.str(), b.str(), out);
      }
      // Date minus date is an integer day count; number minus date matches no case and falls
      // through to the argument error.
      if (a.is_date() && b.is_date())
        return out.set_integer(std::int64_t(a.as_date()) - b.as_date());
      if (a.is_date() && b.is_numeric()) return out.set_date(clamp_day(a.as_date() - day_count(b)));
      break;
    case BinaryOp::Mult:
      if (numbers) return multiply_numbers(a, b, out);
      break;
    case BinaryOp::Div:
      if (numbers) {
        if (is_zero(b)) raise_zero_division(op, a, b);
        // Run-time division always yields a double with SET DECIMALS places, even for 6 / 3, and
        // so do Mod and Power.
        return out.set_double(a.as_double() / b.as_double(), -1, kSetDecimals);
      }
      break;
    case BinaryOp::Mod:
      if (numbers) {
        if (is_zero(b)) raise_zero_division(op, a, b);
        return out.set_double(std::fmod(a.as_double(), b.as_double()), -1, kSetDecimals);
      }
      break;
    case BinaryOp::Power:
      if (numbers) return out.set_double(std::pow(a.as_double(), b.as_double()), -1, kSetDecimals);
      break;
    case BinaryOp::Contains:
      if (a.is_string() && b.is_string()) {
        // An empty left string is never contained, so "" $ "ABC" is .F.
        return out.set_logical(!a.str().empty() && b.str().find(a.str()) != std::string_view::npos);
      }
      break;
    case BinaryOp::ExactEqual:
      // == on two strings compares bytes, without the trailing-blank or prefix rules; for any
      // other types it falls through to =.
      if (a.is_string() && b.is_string()) return out.set_logical(a.str() == b.str());
      [[fallthrough]];
    case BinaryOp::Equal:
    case BinaryOp::NotEqual: {
      bool negate = op == BinaryOp::NotEqual;
      // NIL equals only NIL; NotEqual inverts that, so NIL <> 5 is .T.
      if (a.is_nil() || b.is_nil()) return out.set_logical((a.is_nil() && b.is_nil()) != negate);
      int r;
      if (compare_values(a, b, r)) return out.set_logical((r == 0) != negate);
      break;
    }
    case BinaryOp::Less:
    case BinaryOp::LessEqual:
    case BinaryOp::Greater:
    case BinaryOp::GreaterEqual: {
      int r;
      // Pairs that do not compare, NIL included, break to the argument error.
      if (!compare_values(a, b, r)) break;
      bool result = op == BinaryOp::Less        ? r < 0
                    : op == BinaryOp::LessEqual ? r <= 0
                    : op == BinaryOp::Greater   ? r > 0
                                                : r >= 0;
      return out.set_logical(result);
    }
  }
  // Reached by every break above: one error for any operator whose operand types matched no case.
  raise_argument_error(op_subcode(op), op_text(op), {&a, &b});
}

// Returns false to leave the operation unfolded: for non-numbers, for a zero divisor, and for the
// comparisons under default.
bool fold_numbers(BinaryOp op, const Value& a, const Value& b, Value& out) {
  if (!a.is_numeric() || !b.is_numeric()) return false;
  const bool ints = a.is_integer() && b.is_integer();
  switch (op) {
    case BinaryOp::Div:
      if (is_zero(b)) return false;
      // Integer division stays integer when it is exact: 6 / 3 folds to integer 2, and x / -1
      // folds to -x except for INT64_MIN, whose negation overflows and so takes the double path; 7
      // / 2 folds to 3.5 with SET DECIMALS places.
      if (ints && b.as_integer() == -1 &&
          a.as_integer() != std::numeric_limits<std::int64_t>::min()) {
        out.set_integer(-a.as_integer());
        return true;
      }
      if (ints && b.as_integer() != -1 && a.as_integer() % b.as_integer() == 0) {
        out.set_integer(a.as_integer() / b.as_integer());
        return true;
      }
      out.set_double(a.as_double() / b.as_double(), -1, kSetDecimals);
      return true;
    case BinaryOp::Mod:
      if (is_zero(b)) return false;
      if (ints) {
        // A divisor of -1 gives 0 directly, since INT64_MIN % -1 overflows.
        out.set_integer(b.as_integer() == -1 ? 0 : a.as_integer() % b.as_integer());
        return true;
      }
      out.set_double(std::fmod(a.as_double(), b.as_double()), -1, kSetDecimals);
      return true;
    case BinaryOp::Mult:
      // Two non-integers multiply with the decimal count capped at SET DECIMALS, unlike
      // multiply_numbers at run time; any integer operand goes through multiply_numbers.
      if (!a.is_integer() && !b.is_integer()) {
        out.set_double(a.as_double() * b.as_double(), -1,
                       std::min(a.decimals() + b.decimals(), kSetDecimals));
        return true;
      }
      multiply_numbers(a, b, out);
      return true;
    case BinaryOp::Plus:
    case BinaryOp::Minus:
    case BinaryOp::Power:
      // These have the same result at compile time as at run time, so apply_binary computes them.
      apply_binary(op, a, b, out);
      return true;
    default:
      return false;
  }
}

}  // namespace xbase
