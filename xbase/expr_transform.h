// Transform(value, picture) for the simple pictures keys and reports use: the functions @! @R @Z
// @B, character templates (! upper-cases, A N X 9 # keep a character, anything else is a literal)
// and numeric templates (9 # digits, . point, , separator, * and $ fills). No currency or date
// pictures beyond the default text of a date.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace xbase {

// Appends the transformed text to `out`.
bool transform(const Value& value, std::string_view picture, std::string& out);

}  // namespace xbase
