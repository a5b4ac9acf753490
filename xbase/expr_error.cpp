/*
 * Builds the BASE-subsystem errors of the expression code. value_display turns each offending
 * value into the text the error lists. The raise_argument_error overloads and
 * raise_string_overflow fill the subsystem, generic code and operation, then throw. syntax_error
 * returns its error instead, so the caller chooses when to throw it.
 */
#include "xbase/expr_error.h"

#include "xbase/date_text.h"
#include "xbase/number_format.h"

namespace xbase {

std::string value_display(const Value& v) {
  switch (v.type()) {
    case ValueType::Nil:
      return "NIL";
    case ValueType::Character:
    case ValueType::Memo:
      return std::string(v.str());
    case ValueType::Numeric: {
      std::string text = str(v);
      // Str-style text can start with blanks; they are cut, and text made only of blanks is
      // returned unchanged.
      std::size_t lead = text.find_first_not_of(' ');
      return lead == std::string::npos ? text : text.substr(lead);
    }
    case ValueType::Date: {
      std::string text;
      append_dtos(text, v.as_date());
      return text;
    }
    case ValueType::Logical:
      return v.as_logical() ? ".T." : ".F.";
  }
  // Reached only when type() returns something outside the cases above.
  return "";
}

void raise_argument_error(int subcode, std::string_view operation, const Value* const* args,
                          int count) {
  Error e("Argument error");
  e.subsystem("BASE", subcode).gen(kGenArg).op(std::string(operation));
  // Arguments are listed in call order, one display text per value; count 0 gives an error with no
  // arguments.
  for (int i = 0; i < count; ++i) e.arg(value_display(*args[i]));
  throw e;
}

void raise_argument_error(int subcode, std::string_view operation,
                          std::initializer_list<const Value*> args) {
  Error e("Argument error");
  e.subsystem("BASE", subcode).gen(kGenArg).op(std::string(operation));
  for (const Value* v : args) e.arg(value_display(*v));
  throw e;
}

void raise_string_overflow(std::string_view operation) {
  Error e("String overflow");
  e.subsystem("BASE", 1234).gen(kGenStrOverflow).op(std::string(operation));
  throw e;
}

Error syntax_error(std::string_view detail, std::string_view text) {
  // The description carries both the detail and the whole expression text, and the operation holds
  // the text as well.
  Error e("Syntax error: " + std::string(detail) + " in \"" + std::string(text) + "\"");
  e.subsystem("BASE", kSubSyntax).gen(kGenSyntax).op(std::string(text));
  return e;
}

}  // namespace xbase
