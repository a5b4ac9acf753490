#include "xbase/expr_context.h"

namespace xbase {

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
  if (!zeroDivisionYieldsZero || error.genCode != kGenZeroDiv || !error.canDefault) return false;
  substitute.set_integer(0);
  return true;
}

}  // namespace xbase
