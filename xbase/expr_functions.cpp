// The built-in functions of the expression language. Each checks its arguments as the runtime
// does (argument errors with the runtime's sub-codes, or a neutral result where the runtime gives
// one) and writes its result into the call's output value.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "xbase/codepage.h"
#include "xbase/date_text.h"
#include "xbase/expr_error.h"
#include "xbase/expr_node.h"
#include "xbase/expr_transform.h"
#include "xbase/number_format.h"
#include "xbase/settings.h"

namespace xbase::expr_internal {

namespace {

constexpr std::int64_t kMaxString = kMaxStringLength;

// Returns n unchanged; only values above kMaxString throw. Negative values pass through, so each
// caller clamps them itself.
std::int64_t check_length(std::int64_t n, std::string_view op) {
  if (n > kMaxString) raise_string_overflow(op);
  return n;
}

// A numeric argument as the C functions of the runtime read it: truncated toward zero.
std::int64_t int_arg(const Value& v) {
  // For example 3.9 gives 3 and -3.9 gives -3; integer values pass through as they are.
  return v.is_integer() ? v.as_integer() : truncate_to_int(v.as_double());
}

// The four blanks that LTRIM, ALLTRIM and EMPTY skip. rtrim_view looks only at spaces.
bool is_blank_char(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// UPPER()/LOWER() run once per record in key expressions: map bytes through tables built once.
const std::array<unsigned char, 256>& case_table(bool upper) {
  // Built once by the static initializer on first use. Row 0 maps each byte to lower case and row
  // 1 to upper case, as eswin maps them. Bytes outside ASCII are included.
  static const auto tables = [] {
    std::array<std::array<unsigned char, 256>, 2> t{};
    for (int b = 0; b < 256; ++b) {
      t[0][b] = eswin::lower(static_cast<unsigned char>(b));
      t[1][b] = eswin::upper(static_cast<unsigned char>(b));
    }
    return t;
  }();
  return tables[upper ? 1 : 0];
}

void fn_upper(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string()) raise_argument_error(1102, "UPPER", c.args, c.count);
  // The output is sized to the input before the loop, so each byte is written in place and the
  // result is exactly as long as the argument.
  std::string& out = c.out.begin_string();
  out.resize(s.str().size());
  const char* in = s.str().data();
  const unsigned char* map = case_table(true).data();
  char* to = out.data();  // plain pointers: a char store could alias the string's own fields
  for (std::size_t i = 0, n = out.size(); i < n; ++i) to[i] = char(map[(unsigned char)in[i]]);
}

void fn_lower(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string()) raise_argument_error(1103, "LOWER", c.args, c.count);
  std::string& out = c.out.begin_string();
  out.resize(s.str().size());
  const char* in = s.str().data();
  const unsigned char* map = case_table(false).data();
  char* to = out.data();  // plain pointers: a char store could alias the string's own fields
  for (std::size_t i = 0, n = out.size(); i < n; ++i) to[i] = char(map[(unsigned char)in[i]]);
}

// Str() and StrZero() share their argument rules: a number, then optional numeric width and
// decimals (NIL given explicitly is an error).
void str_common(Call& c, bool zeros) {
  const char* name = zeros ? "STRZERO" : "STR";
  const Value& x = c.arg(0);
  // Width and decimals must be numeric when given, so Str(1, NIL) is an argument error while
  // Str(1) is not.
  bool ok = x.is_numeric() && (c.count < 2 || c.arg(1).is_numeric()) &&
            (c.count < 3 || c.arg(2).is_numeric());
  if (!ok) raise_argument_error(zeros ? 9999 : 1099, name, c.args, c.count);
  std::optional<int> w, d;
  // Width and decimals are truncated and checked against the string limit, then raised to at least
  // -1. For example, Str(x, -5) passes -1 as the width.
  if (c.count >= 2) w = int(std::max<std::int64_t>(check_length(int_arg(c.arg(1)), name), -1));
  if (c.count >= 3) d = int(std::max<std::int64_t>(check_length(int_arg(c.arg(2)), name), -1));
  NumberLayout layout = str_layout(x, w, d);
  // The size str_layout settles on is checked too, so an oversized layout throws before any text
  // is built.
  check_length(layout.size, name);
  std::string& out = c.out.begin_string();
  append_number(out, x, layout.size, layout.decimals);
  // zero_fill works on the finished text, so it must come after append_number.
  if (zeros) zero_fill(out);
}

void fn_str(Call& c) {
  str_common(c, false);
}

void fn_strzero(Call& c) {
  str_common(c, true);
}

void fn_val(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string()) raise_argument_error(1098, "VAL", c.args, c.count);
  c.out = val(s.str());
}

void fn_dtos(Call& c) {
  const Value& d = c.arg(0);
  if (!d.is_date()) raise_argument_error(1120, "DTOS", c.args, c.count);
  append_dtos(c.out.begin_string(), d.as_date());
}

void fn_dtoc(Call& c) {
  const Value& d = c.arg(0);
  if (!d.is_date()) raise_argument_error(1118, "DTOC", c.args, c.count);
  append_dtoc(c.out.begin_string(), d.as_date());
}

void fn_ctod(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string()) raise_argument_error(1119, "CTOD", c.args, c.count);
  c.out.set_date(ctod(s.str()));
}

void fn_stod(Call& c) {
  const Value& s = c.arg(0);
  // STOD raises no argument error: a non-string argument gives the empty date.
  c.out.set_date(s.is_string() ? xbase::stod(s.str()) : kEmptyDate);
}

void fn_substr(Call& c) {
  const Value& s = c.arg(0);
  const Value& p = c.arg(1);
  if (!s.is_string() || !p.is_numeric() || (c.count >= 3 && !c.arg(2).is_numeric()))
    raise_argument_error(1110, "SUBSTR", c.args, c.count);
  const std::int64_t len = std::int64_t(s.str().size());
  std::int64_t start = int_arg(p);
  // A start past the end gives an empty string at once, before any other adjustment.
  if (start > len) {
    c.out.begin_string();
    return;
  }
  if (start == 0) start = 1;
  // A start of 0 acts as 1. A negative start counts from the end: with length 5, -2 becomes 4, so
  // the last two bytes remain. A start before the beginning becomes 1.
  if (start < 0) start = std::max<std::int64_t>(len + start + 1, 1);
  std::int64_t count = len - start + 1;
  // The length argument can only shorten the tail. SubStr("HELLO", 2, 10) keeps count 4 and gives
  // "ELLO"; a zero or negative length gives an empty string below.
  if (c.count >= 3) count = std::min(count, int_arg(c.arg(2)));
  if (count <= 0) {
    c.out.begin_string();
    return;
  }
  c.out.set_string(s.str().substr(std::size_t(start - 1), std::size_t(count)));
}

void fn_left(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string() || !c.arg(1).is_numeric()) raise_argument_error(1124, "LEFT", c.args, c.count);
  std::int64_t n = int_arg(c.arg(1));
  // A zero or negative count gives an empty string. The min with the size keeps substr inside the
  // text.
  if (n <= 0) n = 0;
  c.out.set_string(s.str().substr(0, std::size_t(std::min<std::int64_t>(n, s.str().size()))));
}

void fn_right(Call& c) {
  const Value& s = c.arg(0);
  // RIGHT raises no argument error: a wrong type for either argument gives an empty string.
  if (!s.is_string() || !c.arg(1).is_numeric()) {
    c.out.begin_string();
    return;
  }
  std::int64_t len = std::int64_t(s.str().size());
  // The count is clamped to 0..len, so Right("ABC", 5) gives "ABC" and Right("ABC", -1) gives "".
  std::int64_t n = std::clamp<std::int64_t>(int_arg(c.arg(1)), 0, len);
  c.out.set_string(s.str().substr(std::size_t(len - n)));
}

std::string_view rtrim_view(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return s.substr(0, end);
}

std::string_view ltrim_view(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && is_blank_char(s[b])) ++b;
  return s.substr(b);
}

void fn_rtrim(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string()) raise_argument_error(1100, "TRIM", c.args, c.count);
  c.out.set_string(rtrim_view(s.str()));
}

void fn_ltrim(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string()) raise_argument_error(1101, "LTRIM", c.args, c.count);
  c.out.set_string(ltrim_view(s.str()));
}

void fn_alltrim(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string()) raise_argument_error(2022, "ALLTRIM", c.args, c.count);
  // Leading blanks are removed first, then trailing spaces; a trailing tab stays.
  c.out.set_string(rtrim_view(ltrim_view(s.str())));
}

// PadL/PadR/PadC: the text of the value (numbers without leading blanks, dates as DToC), cut to
// its first n bytes or padded.
void pad_common(Call& c, int where) {  // where: 0 left, 1 right, 2 centre
  const Value& x = c.arg(0);
  const Value& n = c.arg(1);
  // The output starts empty, so each early return below yields "": a non-numeric width, a width of
  // 0 or less, or a value that is not text, number or date (NIL, logical).
  std::string& out = c.out.begin_string();
  if (!n.is_numeric()) return;
  std::int64_t width = int_arg(n);
  if (width <= 0) return;
  check_length(width, "PAD");
  std::string text;
  std::string_view body;
  switch (x.type()) {
    case ValueType::Character:
    case ValueType::Memo:
      body = x.str();
      break;
    case ValueType::Numeric: {
      // A number takes Str's default layout without its leading blanks, so 42 pads as "42".
      append_str(text, x, std::nullopt, std::nullopt);
      std::size_t lead = text.find_first_not_of(' ');
      body =
          lead == std::string::npos ? std::string_view(text) : std::string_view(text).substr(lead);
      break;
    }
    case ValueType::Date:
      append_dtoc(text, x.as_date());
      body = text;
      break;
    default:
      return;
  }
  char fill = ' ';
  // Only the first byte of the fill text counts; an empty or non-string fill leaves a space.
  if (c.count >= 3 && c.arg(2).is_string() && !c.arg(2).str().empty()) fill = c.arg(2).str()[0];
  std::size_t w = std::size_t(width);
  // Text as wide as the width or wider is cut to its first w bytes, whatever the alignment.
  if (body.size() >= w) {
    out.assign(body.substr(0, w));
    return;
  }
  std::size_t pad = w - body.size();
  // PadC puts the odd byte on the right: width 6 with "ABC" gives pad 3, one fill byte before the
  // text and two after.
  std::size_t left = where == 0 ? pad : where == 1 ? 0 : pad / 2;
  out.reserve(w);
  out.append(left, fill);
  out.append(body);
  out.append(pad - left, fill);
}

void fn_padl(Call& c) {
  pad_common(c, 0);
}
void fn_padr(Call& c) {
  pad_common(c, 1);
}
void fn_padc(Call& c) {
  pad_common(c, 2);
}

void fn_space(Call& c) {
  if (!c.arg(0).is_numeric()) raise_argument_error(1105, "SPACE", c.args, c.count);
  // Negative counts become 0, giving an empty string.
  std::int64_t n = std::max<std::int64_t>(int_arg(c.arg(0)), 0);
  c.out.begin_string().assign(std::size_t(check_length(n, "SPACE")), ' ');
}

void fn_replicate(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string() || !c.arg(1).is_numeric())
    raise_argument_error(1106, "REPLICATE", c.args, c.count);
  std::int64_t n = int_arg(c.arg(1));
  std::string& out = c.out.begin_string();
  // A zero count or an empty text gives ""; this also keeps the divisor below nonzero.
  if (n <= 0 || s.str().empty()) return;
  // Dividing avoids overflow in n times the length. With a 2-byte text, the most copies allowed
  // are 8388608.
  if (n > kMaxString / std::int64_t(s.str().size())) raise_string_overflow("REPLICATE");
  out.reserve(std::size_t(n) * s.str().size());
  for (std::int64_t i = 0; i < n; ++i) out.append(s.str());
}

void fn_len(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string()) raise_argument_error(1111, "LEN", c.args, c.count);
  c.out.set_integer(std::int64_t(s.str().size()));
}

void fn_empty(Call& c) {
  const Value& x = c.arg(0);
  // NIL is empty, and so is a string with no characters.
  bool empty = true;
  switch (x.type()) {
    case ValueType::Nil:
      break;
    case ValueType::Character:
    case ValueType::Memo:
      for (char ch : x.str())
        if (!is_blank_char(ch)) empty = false;
      break;
    case ValueType::Numeric:
      // Zero counts in either form, integer or double.
      empty = x.is_integer() ? x.as_integer() == 0 : x.as_double() == 0;
      break;
    case ValueType::Date:
      empty = x.as_date() == kEmptyDate;
      break;
    case ValueType::Logical:
      empty = !x.as_logical();
      break;
  }
  c.out.set_logical(empty);
}

void fn_descend(Call& c) {
  const Value& x = c.arg(0);
  switch (x.type()) {
    case ValueType::Character:
    case ValueType::Memo: {
      std::string& out = c.out.begin_string();
      out.resize(x.str().size());
      for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = char((256 - (unsigned char)x.str()[i]) & 0xFF);
      break;
    }
    case ValueType::Date:
      // A date becomes a constant minus its day number, so later dates give smaller numbers.
      c.out.set_double(5231808.0 - x.as_date(), -1, 0);
      break;
    case ValueType::Numeric:
      // Numbers are negated as doubles, so an integer argument also comes back as a double.
      c.out.set_double(-x.as_double(), -1, 2);
      break;
    case ValueType::Logical:
      c.out.set_logical(!x.as_logical());
      break;
    case ValueType::Nil:
      c.out.set_nil();
      break;
  }
}

void fn_deleted(Call& c) {
  // Without a context, as when the compiler folds a call (see fn_int), DELETED is false and RECNO
  // and LASTREC are 0.
  c.out.set_logical(c.ctx && c.ctx->deleted());
}

void fn_recno(Call& c) {
  c.out.set_integer(c.ctx ? c.ctx->recno() : 0);
}

void fn_lastrec(Call& c) {
  c.out.set_integer(c.ctx ? c.ctx->lastrec() : 0);
}

void date_part(Call& c, int subcode, const char* name, int part) {
  const Value& d = c.arg(0);
  if (!d.is_date()) raise_argument_error(subcode, name, c.args, c.count);
  CalendarDate cd = decode_date(d.as_date());
  int value = part == 0 ? cd.year : part == 1 ? cd.month : cd.day;
  c.out.set_integer(value, part == 0 ? 5 : 3);
}

void fn_year(Call& c) {
  date_part(c, 1112, "YEAR", 0);
}
void fn_month(Call& c) {
  date_part(c, 1113, "MONTH", 1);
}
void fn_day(Call& c) {
  date_part(c, 1114, "DAY", 2);
}

void fn_date(Call& c) {
  // A working date in the settings takes the place of today; when it reads as empty, the system
  // clock's calendar day in UTC is used.
  JulianDay day = xbase::stod(settings().workingDate);  // not std::stod
  if (day == kEmptyDate) {
    auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    std::chrono::year_month_day ymd{today};
    day = julian_from_ymd(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
  }
  c.out.set_date(day);
}

void fn_round(Call& c) {
  if (!c.arg(0).is_numeric() || !c.arg(1).is_numeric())
    raise_argument_error(1094, "ROUND", c.args, c.count);
  // Places are truncated and clamped to -300..300, so Round(x, 1e9) rounds as if to 300 places.
  int places = int(std::clamp<std::int64_t>(int_arg(c.arg(1)), -300, 300));
  c.out = round_number(c.arg(0), places);
}

void fn_int(Call& c) {
  const Value& x = c.arg(0);
  if (!x.is_numeric()) raise_argument_error(1090, "INT", c.args, c.count);
  if (!c.ctx) {
    // Folded by the compiler: a literal integer keeps its value, a literal decimal becomes an
    // integer; both with the standard width.
    double t = x.is_integer() ? 0 : std::trunc(x.as_double());
    if (x.is_integer())
      c.out.set_integer(x.as_integer());
    else if (std::fabs(t) < 9.2e18)
      c.out.set_integer(std::int64_t(t));
    else
      c.out.set_double(t, x.width(), 0);
    return;
  }
  c.out = int_number(x);
}

void fn_abs(Call& c) {
  const Value& x = c.arg(0);
  if (!x.is_numeric()) raise_argument_error(1089, "ABS", c.args, c.count);
  c.out = abs_number(x);
}

void max_min(Call& c, bool is_max) {
  const Value& a = c.arg(0);
  const Value& b = c.arg(1);
  int cmp = 0;
  if (a.is_numeric() && b.is_numeric()) {
    if (a.is_integer() && b.is_integer())
      cmp = a.as_integer() < b.as_integer() ? -1 : a.as_integer() > b.as_integer();
    else
      cmp = a.as_double() < b.as_double() ? -1 : a.as_double() > b.as_double();
  } else if (a.is_date() && b.is_date()) {
    cmp = a.as_date() < b.as_date() ? -1 : a.as_date() > b.as_date();
  } else if (a.is_logical() && b.is_logical()) {
    // Logicals order .F. before .T.; mixed types, NIL and strings are argument errors.
    cmp = int(a.as_logical()) - int(b.as_logical());
  } else {
    raise_argument_error(is_max ? 1093 : 1092, is_max ? "MAX" : "MIN", c.args, c.count);
  }
  // On a tie, both MAX and MIN return the first argument.
  c.out = (is_max ? cmp >= 0 : cmp <= 0) ? a : b;
}

void fn_max(Call& c) {
  max_min(c, true);
}
void fn_min(Call& c) {
  max_min(c, false);
}

void fn_at(Call& c) {
  const Value& a = c.arg(0);
  const Value& s = c.arg(1);
  if (!a.is_string() || !s.is_string()) raise_argument_error(1108, "AT", c.args, c.count);
  // An empty search text is never found; positions are 1-based, with 0 for not found.
  std::size_t pos = a.str().empty() ? std::string_view::npos : s.str().find(a.str());
  c.out.set_integer(pos == std::string_view::npos ? 0 : std::int64_t(pos) + 1);
}

void fn_rat(Call& c) {
  const Value& a = c.arg(0);
  const Value& s = c.arg(1);
  std::size_t pos = std::string_view::npos;
  // Unlike AT, RAT raises no argument error: wrong types give 0.
  if (a.is_string() && s.is_string() && !a.str().empty()) pos = s.str().rfind(a.str());
  c.out.set_integer(pos == std::string_view::npos ? 0 : std::int64_t(pos) + 1);
}

void fn_chr(Call& c) {
  if (!c.arg(0).is_numeric()) raise_argument_error(1104, "CHR", c.args, c.count);
  // Only the low byte counts: Chr(321) gives the same byte as Chr(65).
  char ch = char(int_arg(c.arg(0)) & 0xFF);
  c.out.set_string(std::string_view(&ch, 1));
}

void fn_asc(Call& c) {
  const Value& s = c.arg(0);
  if (!s.is_string()) raise_argument_error(1107, "ASC", c.args, c.count);
  // An empty string gives 0; the first byte is read unsigned, 0..255.
  c.out.set_integer(s.str().empty() ? 0 : (unsigned char)s.str()[0]);
}

void fn_valtype(Call& c) {
  char letter = c.arg(0).type_letter();
  c.out.set_string(std::string_view(&letter, 1));
}

void char_class(Call& c, bool (*test)(unsigned char)) {
  const Value& s = c.arg(0);
  // Only the first byte is tested; a non-string or empty string gives false.
  c.out.set_logical(s.is_string() && !s.str().empty() && test((unsigned char)s.str()[0]));
}

void fn_isalpha(Call& c) {
  char_class(c, eswin::is_alpha);
}
void fn_isupper(Call& c) {
  char_class(c, eswin::is_upper);
}
void fn_islower(Call& c) {
  char_class(c, eswin::is_lower);
}
void fn_isdigit(Call& c) {
  char_class(c, eswin::is_digit);
}

void fn_transform(Call& c) {
  const Value& picture = c.arg(1);
  // A NIL picture passes as an empty picture. A false result from transform raises the same
  // argument error as a picture of the wrong type.
  if (!picture.is_nil() && !picture.is_string())
    raise_argument_error(1122, "TRANSFORM", c.args, c.count);
  std::string& out = c.out.begin_string();
  if (!transform(c.arg(0), picture.is_string() ? picture.str() : std::string_view(), out))
    raise_argument_error(1122, "TRANSFORM", c.args, c.count);
}

// The common library's folder settings: the current folder, or with a text, the new one.
void folder_setting(Call& c, std::string Settings::*member) {
  // With a text argument, the setting is replaced first, so the call returns the new folder;
  // otherwise it returns the current one.
  if (c.count >= 1 && c.arg(0).is_string()) settings().*member = std::string(c.arg(0).str());
  c.out.set_string(settings().*member);
}

void fn_cpathstart(Call& c) {
  folder_setting(c, &Settings::pathStart);
}
void fn_cpathdbf(Call& c) {
  folder_setting(c, &Settings::pathDbf);
}
void fn_cpathinforme(Call& c) {
  folder_setting(c, &Settings::pathInforme);
}

// Sorted by name for the binary search below.
const FunctionInfo kFunctions[] = {
    {"ABS", fn_abs, false},
    {"ALLTRIM", fn_alltrim, false},
    {"ASC", fn_asc, true},
    {"AT", fn_at, true},
    {"CHR", fn_chr, true},
    {"CPATHDBF", fn_cpathdbf, false},
    {"CPATHINFORME", fn_cpathinforme, false},
    {"CPATHSTART", fn_cpathstart, false},
    {"CTOD", fn_ctod, false},
    {"DATE", fn_date, false},
    {"DAY", fn_day, false},
    {"DELETED", fn_deleted, false},
    {"DESCEND", fn_descend, false},
    {"DTOC", fn_dtoc, false},
    {"DTOS", fn_dtos, true},
    {"EMPTY", fn_empty, true},
    {"INT", fn_int, true},
    {"ISALPHA", fn_isalpha, false},
    {"ISDIGIT", fn_isdigit, false},
    {"ISLOWER", fn_islower, false},
    {"ISUPPER", fn_isupper, false},
    {"LASTREC", fn_lastrec, false},
    {"LEFT", fn_left, false},
    {"LEN", fn_len, true},
    {"LOWER", fn_lower, false},
    {"LTRIM", fn_ltrim, false},
    {"MAX", fn_max, true},
    {"MIN", fn_min, true},
    {"MONTH", fn_month, false},
    {"PADC", fn_padc, false},
    {"PADL", fn_padl, false},
    {"PADR", fn_padr, false},
    {"RAT", fn_rat, false},
    {"RECNO", fn_recno, false},
    {"REPLICATE", fn_replicate, false},
    {"RIGHT", fn_right, false},
    {"ROUND", fn_round, false},
    {"RTRIM", fn_rtrim, false},
    {"SPACE", fn_space, false},
    {"STOD", fn_stod, true},
    {"STR", fn_str, false},
    {"STRZERO", fn_strzero, false},
    {"SUBSTR", fn_substr, false},
    {"TRANSFORM", fn_transform, false},
    {"TRIM", fn_rtrim, false},
    {"UPPER", fn_upper, true},
    {"VAL", fn_val, false},
    {"VALTYPE", fn_valtype, false},
    {"YEAR", fn_year, false},
};

}  // namespace

const FunctionInfo* find_function(std::string_view upper_name) {
  // kFunctions must stay sorted by name in byte order for this search, with names in upper case.
  // lower_bound finds the first entry not less than the name, and the equality test turns a near
  // miss into nullptr. TRIM and RTRIM share fn_rtrim.
  auto it = std::lower_bound(std::begin(kFunctions), std::end(kFunctions), upper_name,
                             [](const FunctionInfo& f, std::string_view n) { return f.name < n; });
  if (it != std::end(kFunctions) && it->name == upper_name) return &*it;
  return nullptr;
}

}  // namespace xbase::expr_internal
