// The run-time errors the expression compiler and evaluator raise, with the runtime's subsystem
// ("BASE"), generic codes and sub-codes, so that callers and error texts can tell them apart.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "xbase/error.h"
#include "xbase/value.h"

namespace xbase {

// Sub-codes of the runtime's BASE subsystem used here.
enum BaseSubCode : int {
  kSubUndefinedFunction = 1001,
  kSubNoAlias = 1002,
  kSubNoVariable = 1003,
  kSubNoMethod = 1004,
  kSubSyntax = 1449,
  kSubComplexity = 1450,
  kSubZeroDivide = 1340,
  kSubZeroModulus = 1341,
};

// A value as the error's argument list shows it: strings as they are, numbers as Str() without
// leading blanks, dates as DToS(), logicals .T./.F., NIL.
std::string value_display(const Value& v);

// Argument error (generic code 1) of an operator or function, listing the offending values.
[[noreturn]] void raise_argument_error(int subcode, std::string_view operation,
                                       std::initializer_list<const Value*> args);
[[noreturn]] void raise_argument_error(int subcode, std::string_view operation,
                                       const Value* const* args, int count);

// The longest string an operator or function builds; beyond it the runtime's string overflow
// error is raised rather than exhausting memory on a mistake such as Replicate("-", 1e12).
constexpr std::int64_t kMaxStringLength = 16 * 1024 * 1024;
[[noreturn]] void raise_string_overflow(std::string_view operation);

// Text that does not compile: generic code 7, the offending text in the description.
Error syntax_error(std::string_view detail, std::string_view text);

}  // namespace xbase
