#include "xbase/cdx_key.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "xbase/codepage.h"

namespace xbase {

std::string cdx_character_key(std::string_view text, int length) {
  std::string key(text.substr(0, static_cast<std::size_t>(length)));
  key.resize(static_cast<std::size_t>(length), ' ');
  return key;
}

std::string cdx_numeric_key(double value) {
  if (value == 0.0) value = 0.0;  // -0 and +0 must give the same key
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  // Positive numbers: set the sign bit so they follow the negatives; negative numbers: invert
  // every bit so that larger magnitudes come first.
  bits = (bits >> 63) ? ~bits : bits ^ (std::uint64_t{1} << 63);
  std::string key(8, '\0');
  for (int i = 0; i < 8; ++i) key[i] = static_cast<char>(bits >> (56 - 8 * i));
  return key;
}

std::string cdx_date_key(JulianDay day) {
  return cdx_numeric_key(static_cast<double>(day));
}

std::string cdx_logical_key(bool value) {
  return value ? "T" : "F";
}

char cdx_fill_byte(char key_type) {
  return key_type == 'C' ? ' ' : '\0';
}

int cdx_compare(const CdxTagInfo& tag, std::string_view a, std::string_view b) {
  if (tag.key_type == 'C') return eswin::compare(a, b);
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (r != 0) return r;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int cdx_compare_prefix(const CdxTagInfo& tag, std::string_view entry, std::string_view key) {
  if (key.size() > entry.size()) key = key.substr(0, entry.size());
  return cdx_compare(tag, entry.substr(0, key.size()), key);
}

}  // namespace xbase
