// The bytes an index stores for a key value of each type, and the order of stored keys within a
// tag. Evaluating key expressions is the table's business; this module only encodes results.
#pragma once

#include <string>
#include <string_view>

#include "xbase/cdx_tag_info.h"
#include "xbase/date.h"

namespace xbase {

constexpr int kCdxMaxKeyLength = 240;

// Character value cut to length bytes or padded with blanks.
std::string cdx_character_key(std::string_view text, int length);
// 8 bytes that order numbers by unsigned byte comparison (-0 is stored as +0).
std::string cdx_numeric_key(double value);
// The Julian day number as a numeric key; the empty date is day 0.
std::string cdx_date_key(JulianDay day);
// "T" or "F".
std::string cdx_logical_key(bool value);

// The byte a tag's keys are padded with: blank for character keys, zero for the others.
char cdx_fill_byte(char key_type);

// Order of two stored keys of a tag: ESWIN weights for character keys, unsigned bytes for the
// others; position by position over the common length, then the shorter first. A descending tag
// is stored ascending, so the descending flag plays no part here. Negative, zero or positive.
int cdx_compare(const CdxTagInfo& tag, std::string_view a, std::string_view b);

// Seek comparison: the first min(len(entry), len(key)) bytes of the entry against the key, so
// that a shorter key matches every entry that begins with it (an empty key matches all).
int cdx_compare_prefix(const CdxTagInfo& tag, std::string_view entry, std::string_view key);

}  // namespace xbase
