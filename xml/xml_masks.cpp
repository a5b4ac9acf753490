/*
 * Formats values for XML output: a date value as year-month-day text, optionally with a midnight
 * time, and a telephone text reduced to its digits.
 */
#include "xml/xml_masks.h"

#include "xbase/date.h"

namespace renova {

std::string CMascarasXML::cMasFecha(const xbase::Value& date) {
  // A value that is not a date gives an empty s, so every part is empty and the result is "--".
  std::string s = date.is_date() ? xbase::dtos(date.as_date()) : std::string();
  auto part = [&s](std::size_t from, std::size_t count) {
    return from < s.size() ? s.substr(from, count) : std::string();
  };
  return part(0, 4) + "-" + part(4, 2) + "-" + part(6, 2);
}

std::string CMascarasXML::cMasFechaTime(const xbase::Value& date) {
  return cMasFecha(date) + "T00:00:00";
}

std::string CMascarasXML::cMasTelefono(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;  // trimming cannot change which digits there are
  return digits;
}

}  // namespace renova
