/*
 * Dispatches on a's type. Text turns b into text, a number turns b into a number, and other types
 * must equal b's type. A conversion that cannot be made throws the runtime's argument error,
 * carrying that conversion's sub-code and operation.
 */
#include "paths/ti_compare.h"

#include <string>

#include "paths/text_trim.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/number_format.h"

namespace renova {

namespace {

[[noreturn]] void raise_argument_error(int sub_code, const char* operation) {
  throw xbase::Error("Argument error")
      .subsystem("BASE", sub_code)
      .gen(xbase::kGenArg)
      .op(operation);
}

bool same_number(const xbase::Value& a, const xbase::Value& b) {
  // Two integers compare exactly; any other pair is compared as doubles.
  if (a.is_integer() && b.is_integer()) return a.as_integer() == b.as_integer();
  return a.as_double() == b.as_double();
}

}  // namespace

bool TI_COMPARE(const xbase::Value& a, const xbase::Value& b) {
  if (a.is_string()) {
    std::string text;
    if (b.is_string())
      text = b.str();
    else if (b.is_numeric())
      text = xbase::str(b, 10);
    else
      raise_argument_error(1099, "STR");
    return xbase::eswin::upper(internal::alltrim(a.str())) ==
           xbase::eswin::upper(internal::alltrim(text));
  }
  if (a.is_numeric()) {
    if (b.is_numeric()) return same_number(a, b);
    // Text that is not a number becomes whatever Val gives, which the tests show as 0 for "abc".
    if (b.is_string()) return same_number(a, xbase::val(b.str()));
    raise_argument_error(1098, "VAL");
  }
  // This comes before the type check, so NIL against another type answers false instead of
  // raising.
  if (a.is_nil() || b.is_nil()) return a.is_nil() && b.is_nil();
  if (a.type() != b.type()) raise_argument_error(1071, "=");
  if (a.is_date()) return a.as_date() == b.as_date();
  return a.as_logical() == b.as_logical();
}

}  // namespace renova
