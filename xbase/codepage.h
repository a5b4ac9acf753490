// The ESWIN code page over Windows-1252 bytes: case mapping, letter classes and the collation
// weights that string comparison and character index keys use; plus conversion to and from UTF-8
// for the terminal. It knows nothing of SET EXACT or key padding: callers add those rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace xbase {

namespace eswin {

// UPPER()/LOWER(): ASCII letters and 17 accented pairs; every other byte maps to itself.
unsigned char upper(unsigned char c);
unsigned char lower(unsigned char c);
std::string upper(std::string_view text);
std::string lower(std::string_view text);

// Collation weight 0..255; no two bytes share one, so equal weights mean equal bytes.
unsigned char weight(unsigned char c);

// Three-way collation: weights position by position over the common length, then the shorter
// string first. Negative, zero or positive.
int compare(std::string_view a, std::string_view b);

// The 43 upper-case and 43 lower-case letters of the code page (IsAlpha, IsUpper, IsLower) and
// the ASCII digits (IsDigit).
bool is_alpha(unsigned char c);
bool is_upper(unsigned char c);
bool is_lower(unsigned char c);
bool is_digit(unsigned char c);

}  // namespace eswin

// Windows-1252 to UTF-8; the five unassigned bytes 81 8D 8F 90 9D become U+0081, U+008D, ...
std::string cp1252_to_utf8(std::string_view text);
// UTF-8 to Windows-1252; nullopt when the text is not valid UTF-8 or a character has no byte.
std::optional<std::string> utf8_to_cp1252(std::string_view text);

}  // namespace xbase
