// SQL functions of the Jet and FoxPro dialects.
#include "odbc/engine/functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/local_time.h"
#include "xbase/codepage.h"
#include "xbase/date.h"
#include "xbase/dbf_number.h"

namespace odbc::engine {
namespace {

using Args = sqlite3_value**;

// Tells SQL NULL apart from every other storage class; the functions below use it to return NULL
// when a required argument is NULL.
bool is_null(sqlite3_value* v) {
  return sqlite3_value_type(v) == SQLITE_NULL;
}
bool is_number(sqlite3_value* v) {
  int t = sqlite3_value_type(v);
  return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
}

// sqlite3_value_text is called before sqlite3_value_bytes, so the length counts the UTF-8 form
// just produced. A NULL value yields a null pointer and becomes empty text, which is how Jet's `&`
// treats a NULL side as empty.
std::string utf8(sqlite3_value* v) {
  const unsigned char* t = sqlite3_value_text(v);
  return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_value_bytes(v)) : std::string();
}

// The value's text as Windows-1252 bytes (text that has no such form is kept as it is).
std::string bytes(sqlite3_value* v) {
  std::string u = utf8(v);
  auto b = xbase::utf8_to_cp1252(u);
  // When the text cannot be converted, the raw UTF-8 is returned, so byte counts and positions
  // then apply to UTF-8 bytes.
  return b ? *b : u;
}

void result_bytes(sqlite3_context* ctx, const std::string& b) {
  // The byte result goes back to UTF-8 before SQLite sees it. SQLITE_TRANSIENT makes SQLite copy
  // the buffer, because `u` is destroyed on return.
  std::string u = xbase::cp1252_to_utf8(b);
  sqlite3_result_text(ctx, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

void result_number(sqlite3_context* ctx, double d) {
  // An integral value below 9e15 in magnitude is handed back as an integer, so 3.0 prints as "3".
  // The bound keeps the value inside the range where a double holds every integer exactly; larger
  // or fractional values stay doubles.
  if (std::nearbyint(d) == d && std::fabs(d) < 9.0e15)
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
  else
    sqlite3_result_double(ctx, d);
}

// The date held in a 'YYYY-MM-DD' text, or nullopt.
std::optional<xbase::JulianDay> date_of(sqlite3_value* v) {
  // Only text can be a date. The checks need at least ten bytes with dashes at offsets 4 and 7,
  // and sscanf reads only the first ten, so a timestamp such as '2024-03-01 10:00:00' also yields
  // its date.
  if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
  std::string s = utf8(v);
  int y, m, d;
  if (s.size() < 10 || s[4] != '-' || s[7] != '-' ||
      std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3)
    return std::nullopt;
  xbase::JulianDay j = xbase::julian_from_ymd(y, m, d);
  // A day equal to xbase::kEmptyDate is reported as no date, like malformed text.
  if (j == xbase::kEmptyDate) return std::nullopt;
  return j;
}

void result_date(sqlite3_context* ctx, xbase::JulianDay j) {
  // Writes the day back as 'YYYY-MM-DD', the same form date_of reads, so results can feed further
  // date arithmetic.
  xbase::CalendarDate c = xbase::ymd_from_julian(j);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", c.year, c.month, c.day);
  sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}

// A number from a number or a numeric text; nullopt for anything else.
std::optional<double> number_of(sqlite3_value* v) {
  // Numbers pass through as doubles. Text is trimmed of blanks at both ends and must be consumed
  // entirely by strtod: " 12 " gives 12, while "12a", "" and all-blank text give nullopt.
  if (is_number(v)) return sqlite3_value_double(v);
  if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
  std::string s = utf8(v);
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  if (a == std::string::npos) return std::nullopt;
  s = s.substr(a, b - a + 1);
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return d;
}

// The value is compared as a double, so text that SQLite cannot read as a number counts as false.
bool truth(sqlite3_value* v) {
  return sqlite3_value_double(v) != 0;
}

// The cases are tried in order. NULL wins, then date plus day count ('2024-02-28' + 2 gives
// '2024-03-01'), then two texts concatenate (even two dates), then integer plus integer stays
// integer. Anything else must read as numbers: 1 + 2.5 gives 3.5, while 'x' + 1 raises an error.
void add(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0]) || is_null(a[1])) return sqlite3_result_null(ctx);
  bool text0 = sqlite3_value_type(a[0]) == SQLITE_TEXT,
       text1 = sqlite3_value_type(a[1]) == SQLITE_TEXT;
  // sqlite3_value_int truncates the day count, so adding 2.9 days moves the date by 2.
  if (auto d = date_of(a[0]); d && is_number(a[1]))
    return result_date(ctx, *d + sqlite3_value_int(a[1]));
  if (auto d = date_of(a[1]); d && is_number(a[0]))
    return result_date(ctx, *d + sqlite3_value_int(a[0]));
  if (text0 && text1) {
    std::string s = utf8(a[0]) + utf8(a[1]);
    return sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER)
    return sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]) + sqlite3_value_int64(a[1]));
  auto x = number_of(a[0]), y = number_of(a[1]);
  if (!x || !y) return sqlite3_result_error(ctx, "type mismatch in +", -1);
  sqlite3_result_double(ctx, *x + *y);
}

// FoxPro's `-`: on texts the trailing blanks of the left one move to the end of the result.
void sub(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0]) || is_null(a[1])) return sqlite3_result_null(ctx);
  // Text minus text concatenates unless the left side is a date. Trace 'ab  ' - 'cd ': keep is 2,
  // giving "ab" + "cd " + two blanks = "abcd   ". An all-blank left side makes find_last_not_of
  // return npos, so keep wraps to 0 and every blank moves to the end.
  if (sqlite3_value_type(a[0]) == SQLITE_TEXT && sqlite3_value_type(a[1]) == SQLITE_TEXT &&
      !date_of(a[0])) {
    std::string l = bytes(a[0]), r = bytes(a[1]);
    size_t keep = l.find_last_not_of(' ') + 1;
    return result_bytes(ctx, l.substr(0, keep) + r + std::string(l.size() - keep, ' '));
  }
  auto d0 = date_of(a[0]);
  // Date minus date gives the day count: '2024-03-01' - '2024-02-28' is 2. Date minus a number
  // gives an earlier date.
  if (d0 && date_of(a[1])) return sqlite3_result_int(ctx, *d0 - *date_of(a[1]));
  if (d0 && is_number(a[1])) return result_date(ctx, *d0 - sqlite3_value_int(a[1]));
  if (sqlite3_value_type(a[0]) == SQLITE_INTEGER && sqlite3_value_type(a[1]) == SQLITE_INTEGER)
    return sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]) - sqlite3_value_int64(a[1]));
  auto x = number_of(a[0]), y = number_of(a[1]);
  if (!x || !y) return sqlite3_result_error(ctx, "type mismatch in -", -1);
  sqlite3_result_double(ctx, *x - *y);
}

// Jet's `&`: a NULL side counts as empty text; both NULL gives NULL.
void concat(sqlite3_context* ctx, int, Args a) {
  // SQLite converts a number to its text form, so xb_concat(5, NULL) yields '5'.
  if (is_null(a[0]) && is_null(a[1])) return sqlite3_result_null(ctx);
  std::string s = utf8(a[0]) + utf8(a[1]);
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void idiv(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0]) || is_null(a[1])) return sqlite3_result_null(ctx);
  long long x = std::llrint(sqlite3_value_double(a[0])),
            y = std::llrint(sqlite3_value_double(a[1]));
  if (y == 0) return sqlite3_result_error(ctx, "division by zero", -1);
  sqlite3_result_int64(ctx, x / y);
}

void logic(sqlite3_context* ctx, Args a, int op) {
  if (is_null(a[0]) || is_null(a[1])) return sqlite3_result_null(ctx);
  bool x = truth(a[0]), y = truth(a[1]);
  // op 0 is XOR (the sides differ), op 1 is EQV (the sides agree), and op 2 is IMP, which is false
  // only for true IMP false.
  sqlite3_result_int(ctx, op == 0 ? x != y : op == 1 ? x == y : (!x || y));
}
void xor_fn(sqlite3_context* ctx, int, Args a) {
  logic(ctx, a, 0);
}
void eqv_fn(sqlite3_context* ctx, int, Args a) {
  logic(ctx, a, 1);
}
void imp_fn(sqlite3_context* ctx, int, Args a) {
  logic(ctx, a, 2);
}

void contains(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0]) || is_null(a[1])) return sqlite3_result_null(ctx);
  // The first argument is the needle and the second the text searched. An empty needle gives 0,
  // and the search compares UTF-8 bytes exactly.
  std::string needle = utf8(a[0]);
  sqlite3_result_int(ctx, !needle.empty() && utf8(a[1]).find(needle) != std::string::npos);
}

void left_right(sqlite3_context* ctx, Args a, bool left) {
  if (is_null(a[0]) || is_null(a[1])) return sqlite3_result_null(ctx);
  // Lengths count Windows-1252 characters, so 'ñ' is one character. The length is truncated toward
  // zero, and one larger than the text returns the whole text: 'abcdef' with 2 gives 'ab' from the
  // left or 'ef' from the right.
  std::string s = bytes(a[0]);
  long long n = static_cast<long long>(sqlite3_value_double(a[1]));
  if (n < 0) return sqlite3_result_error(ctx, "negative length", -1);
  size_t k = std::min<size_t>(s.size(), static_cast<size_t>(n));
  result_bytes(ctx, left ? s.substr(0, k) : s.substr(s.size() - k));
}
void left_fn(sqlite3_context* ctx, int, Args a) {
  left_right(ctx, a, true);
}
void right_fn(sqlite3_context* ctx, int, Args a) {
  left_right(ctx, a, false);
}

// Position (from 1) of the n-th occurrence of needle in text from byte `start`, 0 when absent.
long long find_at(const std::string& text, const std::string& needle, size_t start, int nth) {
  // Each later search starts one byte after the previous hit, so overlapping occurrences count.
  // For 'aa' in 'aaa' with nth 2, the hits are at 0 and then 1, giving position 2. A start past
  // the end of the text gives 0.
  if (needle.empty() || start > text.size()) return 0;
  size_t pos = start;
  for (int i = 0; i < nth; ++i) {
    pos = text.find(needle, i == 0 ? pos : pos + 1);
    if (pos == std::string::npos) return 0;
  }
  return static_cast<long long>(pos) + 1;
}

// Jet's InStr([start,] text, needle[, compare]): case-insensitive unless compare is 0.
void jet_instr(sqlite3_context* ctx, int argc, Args a) {
  // The first argument is taken as the start position only when there are at least three arguments
  // and it is numeric. Otherwise the call is read as (text, needle[, compare]).
  int base = argc >= 3 && is_number(a[0]) ? 1 : 0;
  if (argc - base < 2) return sqlite3_result_error(ctx, "InStr needs two texts", -1);
  for (int i = 0; i < argc; ++i)
    if (is_null(a[i])) return sqlite3_result_null(ctx);
  long long start = base ? sqlite3_value_int64(a[0]) : 1;
  if (start < 1) return sqlite3_result_error(ctx, "InStr start must be 1 or more", -1);
  std::string text = bytes(a[base]), needle = bytes(a[base + 1]);
  bool binary = argc - base >= 3 && sqlite3_value_int(a[base + 2]) == 0;
  // Any compare value other than 0 upper-cases both sides with the ESWIN table.
  // jet_instr('abcABC', 'C') searches 'ABCABC' and answers 3. With start 4 and compare 0, the
  // search runs from index 3 and finds 'C' at 6.
  if (!binary) text = xbase::eswin::upper(text), needle = xbase::eswin::upper(needle);
  // An empty needle is found at the start position itself when that lies within the text, and is
  // not found (0) otherwise.
  if (needle.empty())
    return sqlite3_result_int64(ctx, start <= static_cast<long long>(text.size()) ? start : 0);
  sqlite3_result_int64(ctx, find_at(text, needle, static_cast<size_t>(start - 1), 1));
}

// FoxPro's AT(needle, text[, n]).
void vfp_at(sqlite3_context* ctx, int argc, Args a) {
  for (int i = 0; i < argc; ++i)
    if (is_null(a[i])) return sqlite3_result_null(ctx);
  // AT takes the needle first and the text second. An occurrence number below 1 gives 0:
  // vfp_at('b', 'abcb', 2) finds the second 'b' at 4.
  int nth = argc > 2 ? sqlite3_value_int(a[2]) : 1;
  sqlite3_result_int64(ctx, nth < 1 ? 0 : find_at(bytes(a[1]), bytes(a[0]), 0, nth));
}

// Jet's Str(n): the number's text with a blank where the sign of a non-negative number goes.
void jet_str(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0])) return sqlite3_result_null(ctx);
  char buf[64];
  double d = sqlite3_value_double(a[0]);
  // Integers print exactly. Other numbers print with 15 significant digits, the precision a double
  // reliably holds. Any value with d >= 0, including 0 and -0.0, gets the leading blank: 5 gives "
  // 5" and -5 gives "-5".
  if (sqlite3_value_type(a[0]) == SQLITE_INTEGER)
    std::snprintf(buf, sizeof buf, "%lld", sqlite3_value_int64(a[0]));
  else
    std::snprintf(buf, sizeof buf, "%.15g", d);
  std::string s = d >= 0 ? std::string(" ") + buf : std::string(buf);
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// FoxPro's STR(n[, width[, decimals]]): right-aligned, width 10 and no decimals by default,
// asterisks when it does not fit.
void vfp_str(sqlite3_context* ctx, int argc, Args a) {
  for (int i = 0; i < argc; ++i)
    if (is_null(a[i])) return sqlite3_result_null(ctx);
  int width = argc > 1 ? sqlite3_value_int(a[1]) : 10;
  int decimals = argc > 2 ? sqlite3_value_int(a[2]) : 0;
  // A width outside 1..255 or negative decimals gives empty text instead of an error. Otherwise
  // 3.456 at width 8 with 2 decimals gives "    3.46", and 123456 at width 3 gives "***".
  if (width <= 0 || width > 255 || decimals < 0)
    return sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
  std::string s = xbase::format_number_or_stars(sqlite3_value_double(a[0]), width, decimals);
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void val(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0])) return sqlite3_result_null(ctx);
  // A number is returned unchanged. Text is parsed by xbase::parse_number from its Windows-1252
  // bytes, so '  12.5abc' gives 12.5.
  if (is_number(a[0])) return sqlite3_result_value(ctx, a[0]);
  result_number(ctx, xbase::parse_number(bytes(a[0])));
}

// Reads the local clock, unlike SQLite's built-in date(), which answers in UTC. register_functions
// keeps this function and xb_now from being marked deterministic.
void local_date(sqlite3_context* ctx, int, Args) {
  platform::LocalTime t = platform::local_now();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}

void local_now(sqlite3_context* ctx, int, Args) {
  platform::LocalTime t = platform::local_now();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}

void date_part(sqlite3_context* ctx, Args a, int part) {
  // NULL, numbers and text that is not a 'YYYY-MM-DD' date all give NULL.
  auto d = date_of(a[0]);
  if (!d) return sqlite3_result_null(ctx);
  xbase::CalendarDate c = xbase::ymd_from_julian(*d);
  sqlite3_result_int(ctx, part == 0 ? c.year : part == 1 ? c.month : c.day);
}
void year_fn(sqlite3_context* ctx, int, Args a) {
  date_part(ctx, a, 0);
}
void month_fn(sqlite3_context* ctx, int, Args a) {
  date_part(ctx, a, 1);
}
void day_fn(sqlite3_context* ctx, int, Args a) {
  date_part(ctx, a, 2);
}

// The cap of 1 << 20 bytes (1,048,576) applies to SPACE and PAD, which clamp to it, and to
// REPLICATE, which fails past it.
constexpr long long kMaxBuilt = 1 << 20;  // a statement cannot ask for a gigabyte of blanks

void space(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0])) return sqlite3_result_null(ctx);
  // Negative counts give empty text, and counts over the cap silently give exactly kMaxBuilt
  // blanks.
  long long n = std::clamp<long long>(sqlite3_value_int64(a[0]), 0, kMaxBuilt);
  std::string s(static_cast<size_t>(n), ' ');
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void replicate(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0]) || is_null(a[1])) return sqlite3_result_null(ctx);
  std::string unit = utf8(a[0]), s;
  long long n = sqlite3_value_int64(a[1]);
  // The size is checked before anything is built and is counted in UTF-8 bytes. 'ab' times
  // 100000000 is 200,000,000 bytes, which exceeds the cap and raises the error. A count of zero or
  // less, or an empty unit, gives empty text.
  if (n > 0 && !unit.empty() && static_cast<long long>(unit.size()) * n > kMaxBuilt)
    return sqlite3_result_error(ctx, "REPLICATE result too long", -1);
  for (long long i = 0; i < n; ++i) s += unit;
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Width and the texts are measured in Windows-1252 bytes, and the width is clamped to
// 0..kMaxBuilt.
void pad(sqlite3_context* ctx, int argc, Args a, bool left) {
  if (is_null(a[0]) || is_null(a[1])) return sqlite3_result_null(ctx);
  std::string s = bytes(a[0]);
  long long n = std::clamp<long long>(sqlite3_value_int64(a[1]), 0, kMaxBuilt);
  std::string fill = argc > 2 ? bytes(a[2]) : " ";
  char c = fill.empty() ? ' ' : fill[0];
  // Text already at least as wide as the target is cut to its first n bytes in both directions, so
  // padr('abcdef', 3) gives 'abc'. Only the first byte of the fill is used, and an empty fill
  // means a blank: padl('ab', 5, '0') gives '000ab'.
  if (static_cast<long long>(s.size()) >= n)
    return result_bytes(ctx, s.substr(0, static_cast<size_t>(n)));
  std::string extra(static_cast<size_t>(n) - s.size(), c);
  result_bytes(ctx, left ? extra + s : s + extra);
}
void padl(sqlite3_context* ctx, int argc, Args a) {
  pad(ctx, argc, a, true);
}
void padr(sqlite3_context* ctx, int argc, Args a) {
  pad(ctx, argc, a, false);
}

// Numbers are empty when zero. Text and blobs are empty when they hold only blanks, tabs, CR or
// LF, which includes ''. NULL is not empty.
bool empty_value(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return false;  // FoxPro: EMPTY(.NULL.) is false
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return sqlite3_value_double(v) == 0;
    default: {
      std::string s = utf8(v);
      return s.find_first_not_of(" \t\r\n") == std::string::npos;
    }
  }
}
void vfp_empty(sqlite3_context* ctx, int, Args a) {
  sqlite3_result_int(ctx, empty_value(a[0]));
}
void vfp_evl(sqlite3_context* ctx, int, Args a) {
  // Because NULL is not empty, EVL(NULL, x) returns the NULL itself.
  sqlite3_result_value(ctx, empty_value(a[0]) ? a[1] : a[0]);
}

void vfp_dtos(sqlite3_context* ctx, int, Args a) {
  auto d = date_of(a[0]);
  // Text that is not a date, such as '', gives eight blanks, the width of a DTOS result.
  std::string s = d ? xbase::dtos(*d) : std::string(8, ' ');
  sqlite3_result_text(ctx, s.data(), 8, SQLITE_TRANSIENT);
}

// FoxPro's MOD: the result takes the divisor's sign.
void vfp_mod(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0]) || is_null(a[1])) return sqlite3_result_null(ctx);
  double x = sqlite3_value_double(a[0]), y = sqlite3_value_double(a[1]);
  if (y == 0) return sqlite3_result_error(ctx, "division by zero", -1);
  double r = std::fmod(x, y);
  // fmod keeps the dividend's sign, so a nonzero remainder with the wrong sign is moved by one
  // divisor. -7 mod 3 gives fmod -1 and then 2; 7 mod -3 gives fmod 1 and then -2.
  if (r != 0 && ((r < 0) != (y < 0))) r += y;
  result_number(ctx, r);
}

void floor_fn(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0])) return sqlite3_result_null(ctx);
  // The result goes through result_number, so floor(2.7) comes back as the integer 2, not 2.0.
  result_number(ctx, std::floor(sqlite3_value_double(a[0])));
}
void trunc_fn(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0])) return sqlite3_result_null(ctx);
  result_number(ctx, std::trunc(sqlite3_value_double(a[0])));
}
void sign_fn(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0])) return sqlite3_result_null(ctx);
  double d = sqlite3_value_double(a[0]);
  // The comparisons give -1, 0 or 1. Text that SQLite cannot read as a number becomes 0.
  sqlite3_result_int(ctx, (d > 0) - (d < 0));
}

// Jet's Round: half to even.
void jet_round(sqlite3_context* ctx, int argc, Args a) {
  if (is_null(a[0]) || (argc > 1 && is_null(a[1]))) return sqlite3_result_null(ctx);
  int d = argc > 1 ? sqlite3_value_int(a[1]) : 0;
  if (d < 0 || d > 15) return sqlite3_result_error(ctx, "Round: invalid number of decimals", -1);
  double scale = std::pow(10.0, d);
  // nearbyint uses the current rounding mode; under the default round-to-nearest-even, 2.5 gives 2
  // and 3.5 gives 4. For 0.125 with 2 decimals, 12.5 rounds to 12 and the result is 0.12.
  double r = std::nearbyint(sqlite3_value_double(a[0]) * scale) / scale;
  // Only with 0 decimals can the result come back as an integer; with decimals it is always a
  // double.
  if (d == 0) return result_number(ctx, r);
  sqlite3_result_double(ctx, r);
}

void chr(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0])) return sqlite3_result_null(ctx);
  long long n = sqlite3_value_int64(a[0]);
  // The code is a Windows-1252 byte, returned as UTF-8: 209 gives 'Ñ'. asc below reverses this on
  // the first converted byte and answers 0 for empty text.
  if (n < 0 || n > 255) return sqlite3_result_error(ctx, "CHR argument out of range", -1);
  result_bytes(ctx, std::string(1, static_cast<char>(n)));
}
void asc(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0])) return sqlite3_result_null(ctx);
  std::string s = bytes(a[0]);
  sqlite3_result_int(ctx, s.empty() ? 0 : static_cast<unsigned char>(s[0]));
}

void upper_fn(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0])) return sqlite3_result_null(ctx);
  // These replace SQLite's upper() and lower() and fold case with the ESWIN table on Windows-1252
  // bytes rather than ASCII only.
  result_bytes(ctx, xbase::eswin::upper(bytes(a[0])));
}
void lower_fn(sqlite3_context* ctx, int, Args a) {
  if (is_null(a[0])) return sqlite3_result_null(ctx);
  result_bytes(ctx, xbase::eswin::lower(bytes(a[0])));
}

void like_fn(sqlite3_context* ctx, int argc, Args a) {
  // like(pattern, text[, escape]) is `text LIKE pattern`.
  if (is_null(a[0]) || is_null(a[1]) || (argc > 2 && is_null(a[2])))
    return sqlite3_result_null(ctx);
  // register_functions sets the user-data pointer only for the Jet dialect, so its presence
  // selects Jet's case folding and bracket lists.
  bool jet = sqlite3_user_data(ctx) != nullptr;
  int escape = -1;
  if (argc > 2) {
    std::string e = bytes(a[2]);
    // The escape must be exactly one Windows-1252 character after conversion; any other length is
    // an error.
    if (e.size() != 1)
      return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
    escape = static_cast<unsigned char>(e[0]);
  }
  sqlite3_result_int(ctx, like_match(bytes(a[0]), bytes(a[1]), jet, escape));
}

// One entry per registered name and arity. A name can appear more than once with different
// arities, such as vfp_at with 2 and 3.
struct Function {
  const char* name;
  int arity;  // -1: any
  void (*fn)(sqlite3_context*, int, Args);
};

// The entries named date, sign, upper and lower carry SQLite built-in names, and a function
// registered by the application overrides the built-in with the same name and arity.
const Function kFunctions[] = {
    {"xb_add", 2, add},
    {"xb_sub", 2, sub},
    {"xb_concat", 2, concat},
    {"xb_idiv", 2, idiv},
    {"xb_xor", 2, xor_fn},
    {"xb_eqv", 2, eqv_fn},
    {"xb_imp", 2, imp_fn},
    {"xb_contains", 2, contains},
    {"xb_left", 2, left_fn},
    {"xb_right", 2, right_fn},
    {"jet_instr", -1, jet_instr},
    {"vfp_at", 2, vfp_at},
    {"vfp_at", 3, vfp_at},
    {"jet_str", 1, jet_str},
    {"vfp_str", 1, vfp_str},
    {"vfp_str", 2, vfp_str},
    {"vfp_str", 3, vfp_str},
    {"xb_val", 1, val},
    {"date", 0, local_date},
    {"xb_now", 0, local_now},
    {"xb_year", 1, year_fn},
    {"xb_month", 1, month_fn},
    {"xb_day", 1, day_fn},
    {"xb_space", 1, space},
    {"vfp_replicate", 2, replicate},
    {"vfp_padl", 2, padl},
    {"vfp_padl", 3, padl},
    {"vfp_padr", 2, padr},
    {"vfp_padr", 3, padr},
    {"vfp_empty", 1, vfp_empty},
    {"vfp_evl", 2, vfp_evl},
    {"vfp_dtos", 1, vfp_dtos},
    {"vfp_mod", 2, vfp_mod},
    {"xb_floor", 1, floor_fn},
    {"xb_trunc", 1, trunc_fn},
    {"sign", 1, sign_fn},
    {"jet_round", 1, jet_round},
    {"jet_round", 2, jet_round},
    {"xb_chr", 1, chr},
    {"xb_asc", 1, asc},
    {"upper", 1, upper_fn},
    {"lower", 1, lower_fn},
};

// Matches from pattern position p and text position t; `%` tries every rest of the text.
bool match(std::string_view p, std::string_view t, bool jet, int escape) {
  // Only Jet folds case. FoxPro compares bytes exactly, so 'mañana' LIKE 'MAÑ%' is true in Jet and
  // false in FoxPro.
  auto fold = [jet](unsigned char c) { return jet ? xbase::eswin::upper(c) : c; };
  size_t i = 0, j = 0;
  while (i < p.size()) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    // The escape character makes the next pattern byte match literally. An escape that is the last
    // byte of the pattern is handled as an ordinary character.
    if (escape >= 0 && c == escape && i + 1 < p.size()) {
      if (j >= t.size() ||
          fold(static_cast<unsigned char>(p[i + 1])) != fold(static_cast<unsigned char>(t[j])))
        return false;
      i += 2, ++j;
      continue;
    }
    // A run of '%' collapses to one. A trailing '%' matches whatever text is left; otherwise every
    // later text position, up to and including the end, is tried for the rest of the pattern.
    if (c == '%') {
      while (i < p.size() && p[i] == '%') ++i;
      if (i == p.size()) return true;
      for (size_t k = j; k <= t.size(); ++k)
        if (match(p.substr(i), t.substr(k), jet, escape)) return true;
      return false;
    }
    if (j >= t.size()) return false;
    unsigned char ch = fold(static_cast<unsigned char>(t[j]));
    // '_' consumes exactly one byte, and the check above it already failed the match when the text
    // had run out.
    if (c == '_') {
      ++i, ++j;
      continue;
    }
    // A '[' opens a list only in Jet and only when a ']' follows somewhere; otherwise it is
    // compared as an ordinary character.
    if (jet && c == '[') {
      size_t close = p.find(']', i + 1);
      if (close != std::string_view::npos) {
        std::string_view list = p.substr(i + 1, close - i - 1);
        bool negate = !list.empty() && list[0] == '!';
        if (negate) list.remove_prefix(1);
        bool hit = false;
        for (size_t k = 0; k < list.size(); ++k) {
          unsigned char lo = fold(static_cast<unsigned char>(list[k]));
          // 'x-y' is a range of folded bytes. A '-' at the end of the list is literal, so '[a-]'
          // matches 'a' or '-'. With a leading '!', 'd' against '[!a-c]' misses the range and
          // therefore matches.
          if (k + 2 < list.size() && list[k + 1] == '-') {
            unsigned char hi = fold(static_cast<unsigned char>(list[k + 2]));
            if (ch >= lo && ch <= hi) hit = true;
            k += 2;
          } else if (ch == lo) {
            hit = true;
          }
        }
        // A hit in a negated list, or a miss in a plain one, fails the match.
        if (hit == negate) return false;
        i = close + 1, ++j;
        continue;
      }
    }
    if (fold(c) != ch) return false;
    ++i, ++j;
  }
  // The pattern is exhausted, so the match succeeds only if the text is used up as well.
  return j == t.size();
}

}  // namespace

// Exported entry point to the matcher, which lies in an unnamed namespace.
bool like_match(std::string_view pattern, std::string_view text, bool jet, int escape) {
  return match(pattern, text, jet, escape);
}

int register_functions(sqlite3* db, sql::Dialect dialect) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  for (const Function& f : kFunctions) {
    // date and xb_now read the clock, so they are registered without SQLITE_DETERMINISTIC. That
    // flag would let SQLite treat their results as constant.
    bool volatile_fn = std::strcmp(f.name, "date") == 0 || std::strcmp(f.name, "xb_now") == 0;
    int rc = sqlite3_create_function(db, f.name, f.arity, volatile_fn ? SQLITE_UTF8 : flags,
                                     nullptr, f.fn, nullptr, nullptr);
    // Registration stops at the first failure and returns its code; functions already registered
    // stay in place.
    if (rc != SQLITE_OK) return rc;
  }
  // The pointer only marks the Jet dialect. like_fn tests it against nullptr and never
  // dereferences it.
  void* jet = dialect == sql::Dialect::kJet ? reinterpret_cast<void*>(1) : nullptr;
  // SQLite evaluates `x LIKE y` as like(y, x) and `... ESCAPE e` as like(y, x, e), so registering
  // both arities replaces the built-in LIKE operator.
  for (int arity : {2, 3}) {
    int rc = sqlite3_create_function(db, "like", arity, flags, jet, like_fn, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace odbc::engine
