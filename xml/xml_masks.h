// Value masks of the XML writers: dates as YYYY-MM-DD (and with a zero time), telephone numbers
// as their digits.
#pragma once

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace renova {

class CMascarasXML {
 public:
  // YYYY-MM-DD; anything that is not a date gives "--", the empty date blanks between the dashes.
  static std::string cMasFecha(const xbase::Value& date);
  // cMasFecha followed by "T00:00:00".
  static std::string cMasFechaTime(const xbase::Value& date);
  // Only the digits of the trimmed text.
  static std::string cMasTelefono(std::string_view text);
};

}  // namespace renova
