/*
 * Base context whose defaults offer nothing: no fields, only the empty alias (the current work
 * area), nil field values and no `self` members. Every construction, copy, assignment and
 * forget_fields call takes a new number from one static counter. A compiled expression that
 * remembered fields under an old number therefore looks them up again. default_error gives 0 only
 * when zeroDivisionYieldsZero is set.
 */
#include "xbase/expr_context.h"

namespace xbase {

namespace {

// One thread evaluates expressions (see expr.h), so a plain counter is enough.
std::uint64_t next_generation() {
  static std::uint64_t counter = 0;
  return ++counter;
}

}  // namespace

// Starts with a number no other context holds, so field look-ups remembered for another context
// never match this one.
ExprContext::ExprContext() : generation_(next_generation()) {}

// A copy is another context: its look-ups are its own.
ExprContext::ExprContext(const ExprContext& other)
    : zeroDivisionYieldsZero(other.zeroDivisionYieldsZero), generation_(next_generation()) {}

ExprContext& ExprContext::operator=(const ExprContext& other) {
  zeroDivisionYieldsZero = other.zeroDivisionYieldsZero;
  generation_ = next_generation();
  return *this;
}

void ExprContext::forget_fields() {
  generation_ = next_generation();
}

bool ExprContext::resolve_field(std::string_view, std::string_view, FieldRef&) {
  return false;
}

bool ExprContext::has_alias(std::string_view alias) {
  return alias.empty();
}

void ExprContext::field_value(const FieldRef&, Value& out) {
  out.set_nil();
}

bool ExprContext::member(std::string_view, Value&) {
  return false;
}

bool ExprContext::assign_member(std::string_view, const Value&) {
  return false;
}

bool ExprContext::call_method(std::string_view, const Value* const*, int, Value&) {
  return false;
}

bool ExprContext::default_error(const Error& error, Value& substitute) {
  // Example: with the flag set, an error of generic code kGenZeroDiv marked canDefault yields
  // integer 0 and true; any other error, or the flag off, returns false and leaves `substitute`
  // untouched.
  if (!zeroDivisionYieldsZero || error.genCode != kGenZeroDiv || !error.canDefault) return false;
  substitute.set_integer(0);
  return true;
}

}  // namespace xbase
