// The bridge from expression results to index keys: the bytes a CDX tag stores for a value of
// each key type (character cut or padded to the key length, numbers and dates as ordered
// doubles, logicals as T/F).
#pragma once

#include <string>

#include "xbase/value.h"

namespace xbase {

// The key type letter of a value: C (also memo), N, D or L; 0 for NIL, which makes no key.
char key_type(const Value& v);

// The stored key bytes of `v` for a tag of `key_length` (used for character keys only). NIL
// raises an error, since a key expression must give a value.
std::string key_bytes(const Value& v, int key_length);

}  // namespace xbase
