// The loose equality the report restore uses on keys: texts compared trimmed and in upper case,
// numbers with the other side turned into a number, anything else by the runtime's equality.
#pragma once

#include "xbase/value.h"

namespace renova {

// When a is text, b becomes text (a number as Str(b, 10)) and both are compared trimmed and in
// upper case, exactly: "VENTAS2" is not "VENTAS". When a is a number, b becomes a number (Val of
// its text). Otherwise a and b must be of one type (NIL equals only NIL). A value that cannot be
// converted raises the runtime's argument error.
bool TI_COMPARE(const xbase::Value& a, const xbase::Value& b);

}  // namespace renova
