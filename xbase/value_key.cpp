/*
 * Turns an evaluated value into a CDX key type letter and key bytes by handing each type to its
 * cdx_*_key encoder. Character and memo share the 'C' encoding, while NIL gives type 0 and, when
 * bytes are asked for, an error.
 */
#include "xbase/value_key.h"

#include "xbase/cdx_key.h"
#include "xbase/error.h"

namespace xbase {

char key_type(const Value& v) {
  switch (v.type()) {
    case ValueType::Character:
    case ValueType::Memo:
      return 'C';
    case ValueType::Numeric:
      return 'N';
    case ValueType::Date:
      return 'D';
    case ValueType::Logical:
      return 'L';
    case ValueType::Nil:
      return 0;
  }
  return 0;
}

std::string key_bytes(const Value& v, int key_length) {
  switch (v.type()) {
    case ValueType::Character:
    case ValueType::Memo:
      return cdx_character_key(v.str(), key_length);
    case ValueType::Numeric:
      return cdx_numeric_key(v.as_double());
    case ValueType::Date:
      return cdx_date_key(v.as_date());
    case ValueType::Logical:
      return cdx_logical_key(v.as_logical());
    case ValueType::Nil:
      break;
  }
  // NIL leaves the switch and ends here in the DBFCDX 1026 data-type error.
  Error e("Invalid key type: the key expression gives NIL");
  e.subsystem("DBFCDX", 1026).gen(kGenDataType);
  throw e;
}

}  // namespace xbase
