// Field conversions between DBF storage and SQL values.
#include "odbc/vtab/field_codec.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

#include "xbase/codepage.h"
#include "xbase/date.h"
#include "xbase/dbf_number.h"
#include "xbase/error.h"
#include "xbase/number_scan.h"

namespace odbc::vtab {
namespace {

bool blank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string rtrim(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1));
}

// Most numbers stored are short decimals that the double holds within a hair of the exact
// value: their text is that exact decimal, written without the general formatting, which keeps
// the cases where rounding or width decide (nullopt here).
std::optional<std::string> quick_number(double value, int width, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
  if (decimals < 0 || decimals > 6 || width <= 0 || width > 40) return std::nullopt;
  const double scaled = value * kScale[decimals];
  if (!(std::fabs(scaled) < 1e15)) return std::nullopt;
  const double whole = std::nearbyint(scaled);
  if (whole == 0 || std::fabs(scaled - whole) > 1e-6) return std::nullopt;
  char digits[24];
  int n = 0;
  for (unsigned long long rest = std::llabs(static_cast<long long>(whole)); rest; rest /= 10)
    digits[n++] = static_cast<char>('0' + rest % 10);
  std::reverse(digits, digits + n);
  char text[48];
  int len = 0;
  if (whole < 0) text[len++] = '-';
  if (n <= decimals) {  // 0.05 and the like
    text[len++] = '0';
    text[len++] = '.';
    for (int i = n; i < decimals; ++i) text[len++] = '0';
    std::memcpy(text + len, digits, static_cast<std::size_t>(n));
    len += n;
  } else {
    std::memcpy(text + len, digits, static_cast<std::size_t>(n - decimals));
    len += n - decimals;
    if (decimals > 0) {
      text[len++] = '.';
      std::memcpy(text + len, digits + n - decimals, static_cast<std::size_t>(decimals));
      len += decimals;
    }
  }
  if (len > width) return std::nullopt;
  std::string out(static_cast<std::size_t>(width - len), ' ');
  out.append(text, static_cast<std::size_t>(len));
  return out;
}

template <typename T>
T load_le(std::string_view bytes) {
  T v{};
  if (bytes.size() >= sizeof v) std::memcpy(&v, bytes.data(), sizeof v);  // little-endian hosts
  return v;
}

template <typename T>
std::string store_le(T v) {
  std::string out(sizeof v, '\0');
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}

xbase::Error field_error(const Column& column, const std::string& what) {
  return std::move(
      xbase::Error(what + " in field " + column.name).gen(xbase::kGenDataType).arg(column.name));
}

// The text of a value as stored in a field (Windows-1252), or an error for a text that has no
// Windows-1252 form.
std::string to_1252(const Column& column, const Cell& value) {
  switch (value.kind) {
    case Cell::kNull:
      return "";
    case Cell::kInteger:
      return std::to_string(value.integer);
    case Cell::kReal: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", value.real);
      return buf;
    }
    case Cell::kText:
    case Cell::kBlob:
      break;
  }
  if (ascii(value.text)) return value.text;  // the same bytes in both
  auto text = xbase::utf8_to_cp1252(value.text);
  if (!text) throw field_error(column, "text with characters outside Windows-1252");
  return *text;
}

bool number_of(const Cell& value, double& out) {
  if (value.kind == Cell::kInteger)
    out = static_cast<double>(value.integer);
  else if (value.kind == Cell::kReal)
    out = value.real;
  else if (value.kind == Cell::kText) {
    std::string t = rtrim(value.text);
    size_t start = t.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    char* end = nullptr;
    out = std::strtod(t.c_str() + start, &end);
    if (end == t.c_str() + start || *end != '\0') throw std::invalid_argument("not a number");
  } else
    return false;
  return true;
}

// "YYYYMMDD" for the date forms a statement may carry: ISO (optionally with a time), YYYYMMDD, and
// day-month-year with "/", "-" or "." and two or four year digits.
std::string date_bytes(const Column& column, const Cell& value) {
  if (value.kind == Cell::kNull) return std::string(8, ' ');
  std::string t = rtrim(to_1252(column, value));
  size_t start = t.find_first_not_of(' ');
  if (start == std::string::npos) return std::string(8, ' ');
  t = t.substr(start);
  int y = 0, m = 0, d = 0;
  char tail = 0;
  bool ok = false;
  if (t.size() >= 10 && t[4] == '-' && t[7] == '-')
    ok = std::sscanf(t.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3 &&
         (t.size() == 10 || t[10] == ' ' || t[10] == 'T');
  else if (t.size() == 8 && t.find_first_not_of("0123456789") == std::string::npos)
    ok = std::sscanf(t.c_str(), "%4d%2d%2d", &y, &m, &d) == 3;
  else if ((t.size() == 10 || t.size() == 8) && t[2] == t[5] &&
           (t[2] == '/' || t[2] == '-' || t[2] == '.')) {
    // Day first, as the run writes dates ("dd-mm-yy") and as Jet reads them on a Spanish system;
    // two-digit years follow Jet's window (1930-2029), so "15-03-24" is 2024.
    std::string digits = t.substr(0, 2) + t.substr(3, 2) + t.substr(6);
    ok = digits.find_first_not_of("0123456789") == std::string::npos &&
         std::sscanf(digits.c_str(), "%2d%2d%4d%c", &d, &m, &y, &tail) == 3;
    if (ok && t.size() == 8) y += y < 30 ? 2000 : 1900;
  }
  if (!ok || !xbase::is_valid_date(y, m, d) || y < 1)
    throw field_error(column, "'" + t + "' is not a date");
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  return buf;
}

// The number an N field stores, bit for bit what the table layer reads: the digits divided by the
// power of ten of the fraction digits, taken from a table of the exact powers rather than
// computed for every field read.
double stored_number(std::string_view bytes) {
  static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const xbase::NumberScan scan = xbase::scan_number(bytes);
  if (scan.overflow || scan.fraction_digits >= static_cast<int>(std::size(kExact)))
    return scan.value();
  const double magnitude = static_cast<double>(scan.whole) / kExact[scan.fraction_digits];
  return scan.negative ? -magnitude : magnitude;
}

// Date-time fields (T, and the runtime's @ and =): a Julian day and the milliseconds since
// midnight, both int32 little-endian; day 0 is the blank value. Text "YYYY-MM-DD hh:mm:ss", with
// ".mmm" only when there are milliseconds, so that copying a value never loses them.
constexpr std::int32_t kMillisPerDay = 86400000;

bool timestamp_field(const Column& c) {
  return (c.type == 'T' || c.type == '@' || c.type == '=') && c.width == 8;
}

std::string clock_text(std::int32_t millis) {
  if (millis < 0 || millis >= kMillisPerDay) millis = 0;  // damaged: midnight
  char buf[32];
  const int seconds = millis / 1000;
  const int rest = millis % 1000;
  std::snprintf(buf, sizeof buf, rest ? "%02d:%02d:%02d.%03d" : "%02d:%02d:%02d", seconds / 3600,
                seconds / 60 % 60, seconds % 60, rest);
  return buf;
}

// The text of stored date-time bytes; empty for the blank (or a damaged) day.
std::string timestamp_text(std::string_view bytes) {
  const auto day = load_le<std::int32_t>(bytes);
  const xbase::CalendarDate date = day > 0 ? xbase::ymd_from_julian(day) : xbase::CalendarDate{};
  if (!xbase::is_valid_date(date.year, date.month, date.day) || date.year < 1) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d ", date.year, date.month, date.day);
  return buf + clock_text(load_le<std::int32_t>(bytes.substr(4)));
}

// The milliseconds of "hh:mm[:ss[.fff]]"; nullopt when the text is none.
std::optional<std::int32_t> clock_of(std::string_view t) {
  int h = 0, m = 0, s = 0, used = 0;
  std::string text(t);
  if (std::sscanf(text.c_str(), "%2d:%2d%n", &h, &m, &used) != 2) return std::nullopt;
  if (static_cast<std::size_t>(used) < text.size() && text[used] == ':') {
    int more = 0;
    if (std::sscanf(text.c_str() + used, ":%2d%n", &s, &more) != 1) return std::nullopt;
    used += more;
  }
  int fraction = 0;
  if (static_cast<std::size_t>(used) < text.size() && text[used] == '.') {
    int scale = 100;
    for (++used; static_cast<std::size_t>(used) < text.size() &&
                 std::isdigit(static_cast<unsigned char>(text[used]));
         ++used, scale /= 10)
      fraction += (text[used] - '0') * scale;
  }
  if (static_cast<std::size_t>(used) != text.size() || h > 23 || m > 59 || s > 59)
    return std::nullopt;
  return ((h * 60 + m) * 60 + s) * 1000 + fraction;
}

// The bytes of a date-time value: a date alone (any form a date field takes) is its midnight;
// "YYYY-MM-DD hh:mm[:ss[.fff]]" (or with "T" between) carries its clock time.
std::string timestamp_bytes(const Column& column, const Cell& value) {
  if (value.kind == Cell::kNull) return std::string(8, '\0');
  std::string t = rtrim(to_1252(column, value));
  const size_t start = t.find_first_not_of(' ');
  if (start == std::string::npos) return std::string(8, '\0');
  t = t.substr(start);
  std::int32_t millis = 0;
  if (t.size() > 10 && t[4] == '-' && (t[10] == ' ' || t[10] == 'T')) {
    const size_t clock = t.find_first_not_of(' ', 11);
    auto parsed =
        clock == std::string::npos ? std::optional<std::int32_t>(0) : clock_of(t.substr(clock));
    if (!parsed) throw field_error(column, "'" + t + "' is not a date-time");
    millis = *parsed;
    t.resize(10);
  }
  const xbase::JulianDay day = xbase::stod(date_bytes(column, Cell::of_text(t)));
  std::string out = store_le<std::int32_t>(day);
  out += store_le<std::int32_t>(day == xbase::kEmptyDate ? 0 : millis);
  return out;
}

}  // namespace

Cell decode_field(const Column& c, std::string_view bytes, CodecOptions o) {
  switch (c.type) {
    case 'C': {
      std::string text = o.jet ? rtrim(bytes) : std::string(bytes);
      return Cell::of_text(ascii(text) ? std::move(text) : xbase::cp1252_to_utf8(text));
    }
    case 'N':
    case 'F': {
      if (blank(bytes)) return o.jet ? Cell::null() : Cell::of(0);
      double v = c.type == 'F' ? xbase::parse_number(bytes, true) : stored_number(bytes);
      if (c.decimals == 0 && std::fabs(v) < 9.0e15) return Cell::of(static_cast<std::int64_t>(v));
      return Cell::of_real(v);
    }
    case 'D': {
      // A damaged date reads as a blank one rather than as text that is no date.
      if (blank(bytes) || bytes.size() < 8 || xbase::stod(bytes.substr(0, 8)) == xbase::kEmptyDate)
        return o.jet ? Cell::null() : Cell::of_text("");
      std::string s(bytes.substr(0, 8));
      return Cell::of_text(s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2));
    }
    case 'L': {
      char b = bytes.empty() ? ' ' : bytes[0];
      if (b == 'T' || b == 't' || b == 'Y' || b == 'y') return Cell::of(1);
      if (b == 'F' || b == 'f' || b == 'N' || b == 'n') return Cell::of(0);
      return o.jet ? Cell::null() : Cell::of(0);
    }
    case 'M':
      return Cell::of_text(xbase::cp1252_to_utf8(bytes));
    case 'I':
      return Cell::of(load_le<std::int32_t>(bytes));
    case 'B':
      return Cell::of_real(load_le<double>(bytes));
    case 'Y':
      return Cell::of_real(static_cast<double>(load_le<std::int64_t>(bytes)) / 10000.0);
    case 'T':
    case '@':
    case '=':
      if (timestamp_field(c)) {
        std::string text = timestamp_text(bytes);
        if (text.empty()) return o.jet ? Cell::null() : Cell::of_text("");
        return Cell::of_text(std::move(text));
      }
      if (c.type == 'T' && c.width == 4)
        return Cell::of_text(clock_text(load_le<std::int32_t>(bytes)));
      [[fallthrough]];
    default: {
      Cell blob;
      blob.kind = Cell::kBlob;
      blob.text = std::string(bytes);
      return blob;
    }
  }
}

std::string encode_field(const Column& c, const Cell& v, CodecOptions o) {
  try {
    switch (c.type) {
      case 'C': {
        std::string text = to_1252(c, v);
        if (static_cast<int>(text.size()) > c.width) {
          // Jet refuses what does not fit; FoxPro cuts it, as its REPLACE does.
          if (o.jet && static_cast<int>(rtrim(text).size()) > c.width)
            throw field_error(c, "text of " + std::to_string(text.size()) + " characters too long");
          text.resize(c.width);
        }
        text.resize(c.width, ' ');
        return text;
      }
      case 'N':
      case 'F': {
        double number = 0;
        if (!number_of(v, number)) return std::string(c.width, ' ');
        auto text = quick_number(number, c.width, c.decimals);
        if (!text) text = xbase::format_number(number, c.width, c.decimals);
        if (!text)
          throw std::move(xbase::Error("numeric field overflow in field " + c.name)
                              .gen(xbase::kGenDataWidth)
                              .arg(c.name));
        return *text;
      }
      case 'D':
        return date_bytes(c, v);
      case 'L': {
        if (v.kind == Cell::kNull) return o.jet ? " " : "F";
        if (v.kind == Cell::kText) {
          std::string t = rtrim(v.text);
          if (t.empty()) return o.jet ? " " : "F";
          char b = static_cast<char>(
              std::toupper(static_cast<unsigned char>(t[0] == '.' && t.size() > 1 ? t[1] : t[0])));
          if (b == 'T' || b == 'Y' || b == 'S') return "T";
          if (b == 'F' || b == 'N') return "F";
        }
        double number = 0;
        number_of(v, number);
        return number != 0 ? "T" : "F";
      }
      case 'I': {
        double number = 0;
        number_of(v, number);
        if (number < -2147483648.0 || number > 2147483647.0)
          throw field_error(c, "integer overflow");
        return store_le(static_cast<std::int32_t>(std::llround(number)));
      }
      case 'B': {
        double number = 0;
        number_of(v, number);
        return store_le(number);
      }
      case 'Y': {
        double number = 0;
        number_of(v, number);
        return store_le(static_cast<std::int64_t>(std::llround(number * 10000.0)));
      }
      case 'M':
        return to_1252(c, v);
      case 'T':
      case '@':
        if (timestamp_field(c)) return timestamp_bytes(c, v);
        [[fallthrough]];
      default:
        throw field_error(c, std::string("cannot write fields of type ") + c.type);
    }
  } catch (const std::invalid_argument&) {
    throw field_error(c, "'" + v.text + "' is not a number");
  }
}

std::string declared_type(const Column& c) {
  switch (c.type) {
    case 'C':
      return "CHAR(" + std::to_string(c.width) + ")";
    case 'N':
    case 'F':
      return "NUMERIC(" + std::to_string(c.width) + "," + std::to_string(c.decimals) + ")";
    case 'D':
      return "DATE";
    case 'L':
      return "LOGICAL";
    case 'M':
      return "MEMO";
    case 'I':
      return "INTEGER";
    case 'B':
      return "DOUBLE";
    case 'Y':
      return "CURRENCY";
    case 'T':
    case '@':
    case '=':
      return c.width == 8 ? "DATETIME" : "BLOB";
    default:
      return "BLOB";
  }
}

}  // namespace odbc::vtab
