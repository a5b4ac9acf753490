/*
 * Builds, at compile time, the case-mapping, collation-weight and character-class tables of the
 * code page from two parallel letter lists; each eswin function is then a single array lookup or a
 * loop of them. Collation compares weights byte by byte and breaks ties by length. The conversion
 * half maps single-byte text to UTF-8: bytes 0x80..0x9F go through a 32-entry code-point table,
 * and every other byte becomes the code point of the same value. The reverse direction validates
 * each UTF-8 sequence and refuses any character that has no byte.
 */
#include "xbase/codepage.h"

#include <array>
#include <cstdint>

namespace xbase {

namespace {

// The letters of the code page in collation order; position i of one list is the case partner
// of position i of the other.
constexpr std::string_view kUpperLetters =
    "A\xc1\xc0\xc4"
    "BC\xc7"
    "DE\xc9\xc8\xcb"
    "FGHI\xcd\xcc\xcf"
    "JKLMN\xd1O\xd3\xd2\xd6"
    "PQRSTU\xda\xd9\xdc"
    "VWXYZ";
constexpr std::string_view kLowerLetters =
    "a\xe1\xe0\xe4"
    "bc\xe7"
    "de\xe9\xe8\xeb"
    "fghi\xed\xec\xef"
    "jklmn\xf1o\xf3\xf2\xf6"
    "pqrstu\xfa\xf9\xfc"
    "vwxyz";
// build_tables pairs the lists by index and gives weights in list order, so both lists must stay
// the same length and in step.
static_assert(kUpperLetters.size() == 43 && kLowerLetters.size() == 43);

// A byte takes exactly one flag value, so is_upper, is_lower and is_digit can test with == while
// is_alpha masks two bits.
enum : unsigned char { kUpperFlag = 1, kLowerFlag = 2, kDigitFlag = 4 };

struct Tables {
  std::array<unsigned char, 256> upper{};
  std::array<unsigned char, 256> lower{};
  std::array<unsigned char, 256> weight{};
  std::array<unsigned char, 256> flags{};
};

constexpr bool in(std::string_view list, unsigned c) {
  for (char l : list)
    if (static_cast<unsigned char>(l) == c) return true;
  return false;
}

// Order: 0x00-0x40, upper-case letters, 0x5B-0x60, lower-case letters, then every other byte in
// byte order.
constexpr Tables build_tables() {
  Tables t;
  // Identity first, so every byte absent from the lists maps to itself under both upper and lower.
  for (unsigned c = 0; c < 256; ++c) t.upper[c] = t.lower[c] = static_cast<unsigned char>(c);
  for (std::size_t i = 0; i < kUpperLetters.size(); ++i) {
    auto u = static_cast<unsigned char>(kUpperLetters[i]);
    auto l = static_cast<unsigned char>(kLowerLetters[i]);
    t.upper[l] = u;
    t.lower[u] = l;
    t.flags[u] = kUpperFlag;
    t.flags[l] = kLowerFlag;
  }
  for (unsigned c = '0'; c <= '9'; ++c) t.flags[c] = kDigitFlag;
  // Weights count up from 0 and each byte receives exactly one. 0x00..0x40 take 0..64, the 43
  // upper-case letters take 65..107, 0x5B..0x60 take 108..113, and the 43 lower-case letters take
  // 114..156. The 99 remaining bytes from 0x7B take 157..255.
  unsigned next = 0;
  auto give = [&](unsigned c) { t.weight[c] = static_cast<unsigned char>(next++); };
  for (unsigned c = 0; c <= 0x40; ++c) give(c);
  for (char l : kUpperLetters) give(static_cast<unsigned char>(l));
  for (unsigned c = 0x5B; c <= 0x60; ++c) give(c);
  for (char l : kLowerLetters) give(static_cast<unsigned char>(l));
  // Starting at 0x7B is enough because 0x41..0x5A and 0x61..0x7A are all in the lists. Skipping
  // listed bytes keeps each letter at the single weight it got earlier.
  for (unsigned c = 0x7B; c < 256; ++c)
    if (!in(kUpperLetters, c) && !in(kLowerLetters, c)) give(c);
  return t;
}

constexpr Tables kTables = build_tables();

// Unicode code points of 0x80..0x9F; the unassigned bytes keep their own value.
constexpr std::array<std::uint16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes at most are written, which covers every value passed here: single bytes, and table
// entries that are all below 0x10000.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[pos]; false for a malformed, overlong or surrogate one.
bool decode_utf8(std::string_view text, std::size_t& pos, std::uint32_t& cp) {
  auto b0 = static_cast<unsigned char>(text[pos]);
  int extra = b0 < 0x80             ? 0
              : (b0 & 0xE0) == 0xC0 ? 1
              : (b0 & 0xF0) == 0xE0 ? 2
              : (b0 & 0xF8) == 0xF0 ? 3
                                    : -1;
  // The caller guarantees pos < size. The sequence needs extra more bytes after pos: "\xc3" alone
  // has size 1 and extra 1, so 1 <= 1 and it is refused.
  if (extra < 0 || text.size() - pos <= static_cast<std::size_t>(extra)) return false;
  cp = extra == 0 ? b0 : extra == 1 ? (b0 & 0x1F) : extra == 2 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int i = 1; i <= extra; ++i) {
    auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms fall below the minimum for their length. For example, "\xc0\xaf" decodes to
  // 0x2F, which is under kMin[1] = 0x80, so it is refused.
  static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  // pos moves only on success, past the lead byte and its continuation bytes.
  pos += extra + 1;
  return true;
}

}  // namespace

namespace eswin {

unsigned char upper(unsigned char c) {
  return kTables.upper[c];
}
unsigned char lower(unsigned char c) {
  return kTables.lower[c];
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kTables.upper[static_cast<unsigned char>(c)]);
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kTables.lower[static_cast<unsigned char>(c)]);
  return out;
}

unsigned char weight(unsigned char c) {
  return kTables.weight[c];
}

// Only the sign is meaningful, since a mismatch returns a weight difference. With a common prefix,
// "ANA" against "ANAS" returns -1 because the shorter string comes first.
int compare(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    int wa = kTables.weight[static_cast<unsigned char>(a[i])];
    int wb = kTables.weight[static_cast<unsigned char>(b[i])];
    if (wa != wb) return wa - wb;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool is_alpha(unsigned char c) {
  return (kTables.flags[c] & (kUpperFlag | kLowerFlag)) != 0;
}
bool is_upper(unsigned char c) {
  return kTables.flags[c] == kUpperFlag;
}
bool is_lower(unsigned char c) {
  return kTables.flags[c] == kLowerFlag;
}
bool is_digit(unsigned char c) {
  return kTables.flags[c] == kDigitFlag;
}

}  // namespace eswin

std::string cp1252_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // Only 0x80..0x9F go through the table; every other byte is the code point with the same
    // number.
    append_utf8(out, c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : c);
  }
  return out;
}

std::optional<std::string> utf8_to_cp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::uint32_t cp = 0;
    if (!decode_utf8(text, pos, cp)) return std::nullopt;
    // Code points below 0x80 and in 0xA0..0xFF map back to the same byte; anything else must
    // appear in the table. U+0080 is neither, so "\xc2\x80" is refused.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    int found = -1;
    for (int i = 0; i < 32; ++i)
      if (kHighControls[i] == cp) found = i;
    if (found < 0) return std::nullopt;
    out += static_cast<char>(0x80 + found);
  }
  return out;
}

}  // namespace xbase
