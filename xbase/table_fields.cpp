// Field access of Table: the stored encodings of each type, read leniently as the runtime does and
// written exactly as it writes them.
#include <bit>
#include <cmath>
#include <cstring>

#include "xbase/dbf_number.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/table_errors.h"

namespace xbase {

namespace {

// Used by the typed getters and setters when the field's type does not suit the call; operation is
// GET or PUT.
Error type_error(const std::string& path, const DbfField& f, const char* operation) {
  Error e("Data type error: field " + f.name);
  e.subsystem("DBFCDX", 1020).gen(kGenDataType).file(path).op(operation).arg(f.name);
  return e;
}

// Reads n bytes least significant first and sign-extends from bit 8n-1 when n < 8. n must be from
// 1 to 8.
std::int64_t little_endian(const char* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(p[i]);
  if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~std::uint64_t(0) << (8 * n);  // sign-extend
  return std::int64_t(v);
}

}  // namespace

// The view points into the record buffer itself, so later puts to those bytes show through it.
std::string_view Table::get_raw(int pos) const {
  const DbfField& f = field(pos);
  return std::string_view(record_).substr(std::size_t(f.offset), std::size_t(f.length));
}

// Four-byte memo fields hold a binary block number. Wider ones hold the number as decimal text
// after leading blanks, so "      12" gives 12. A leading NUL or an all-blank field gives 0. A
// blank after a digit, or any other character, is corruption.
std::uint64_t Table::memo_block(const DbfField& f) const {
  const char* p = record_.data() + f.offset;
  if (f.length == 4) return std::uint64_t(std::uint32_t(little_endian(p, 4)));
  if (p[0] == '\0') return 0;
  std::uint64_t block = 0;
  bool digits = false;
  for (int i = 0; i < f.length; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      block = block * 10 + std::uint64_t(c - '0');
      digits = true;
    } else if (c == ' ' && !digits) {
      continue;
    } else {
      throw corruption_error(path_, "invalid memo pointer in field " + f.name + " of record " +
                                        std::to_string(recno_));
    }
  }
  return block;
}

// Wider fields get the number right-aligned in blanks. Block 0 is written as all blanks, which
// memo_block reads back as 0.
void Table::set_memo_block(const DbfField& f, std::uint64_t block) {
  char* p = record_.data() + f.offset;
  if (f.length == 4) {
    for (int i = 0; i < 4; ++i) p[i] = char((block >> (8 * i)) & 0xFF);
    return;
  }
  std::string text = block == 0 ? std::string() : std::to_string(block);
  std::memset(p, ' ', std::size_t(f.length));
  if (text.size() <= std::size_t(f.length))
    std::memcpy(p + f.length - int(text.size()), text.data(), text.size());
}

// Character types keep their trailing blanks. Memo types read the memo file at the stored block,
// and a memo field with no memo file open is reported as corruption.
std::string Table::get_text(int pos) {
  ensure_open();
  const DbfField& f = field(pos);
  if (f.type == 'C' || f.type == 'V' || f.type == 'Q') return std::string(get_raw(pos));
  if (f.is_memo()) {
    if (!memo_) {
      throw corruption_error(path_, "the memo file is not open");
    }
    return memo_->read(memo_block(f));
  }
  throw type_error(path_, f, "GET");
}

double Table::get_number(int pos) {
  ensure_open();
  const DbfField& f = field(pos);
  const char* p = record_.data() + f.offset;
  switch (f.type) {
    case 'N':
      return parse_number(get_raw(pos));
    case 'F':
      return parse_number(get_raw(pos), true);
    case 'I':
    case '2':
    case '4':
    case '+': {
      // The width is capped at the field length so that the read stays inside the field. Decimals
      // scale the integer: 12345 in I(4,2) is 123.45.
      int n = f.type == '2' ? 2 : f.type == '4' || f.type == '+' ? 4 : f.length;
      if (n != 1 && n != 2 && n != 3 && n != 4 && n != 8) n = 4;
      if (n > f.length) n = f.length;
      double v = double(little_endian(p, n));
      return f.decimals > 0 ? v / std::pow(10.0, f.decimals) : v;
    }
    case 'Y': {
      // Currency is a 4- or 8-byte integer divided by 10 to the field's decimals.
      double v = double(little_endian(p, f.length == 4 ? 4 : 8));
      return v / std::pow(10.0, f.decimals);
    }
    case 'B':
    case '8': {
      std::uint64_t bits = std::uint64_t(little_endian(p, 8));
      return std::bit_cast<double>(bits);
    }
    default:
      throw type_error(path_, f, "GET");
  }
}

JulianDay Table::get_date(int pos) {
  ensure_open();
  const DbfField& f = field(pos);
  if (f.type != 'D') throw type_error(path_, f, "GET");
  const char* p = record_.data() + f.offset;
  // Eight-byte dates are YYYYMMDD text read without checking the digits, and anything
  // is_valid_date does not accept gives the empty date. Other widths hold a little-endian day
  // number.
  if (f.length == 8) {
    auto num = [p](int from, int n) {
      int v = 0;
      for (int i = from; i < from + n; ++i) v = v * 10 + (p[i] - '0');  // unchecked, as stored
      return v;
    };
    int y = num(0, 4), m = num(4, 2), d = num(6, 2);
    return is_valid_date(y, m, d) ? julian_from_ymd(y, m, d) : kEmptyDate;
  }
  return JulianDay(little_endian(p, f.length));
}

bool Table::get_logical(int pos) {
  ensure_open();
  const DbfField& f = field(pos);
  if (f.type != 'L') throw type_error(path_, f, "GET");
  char c = record_[std::size_t(f.offset)];
  // Only T, t, Y and y are true; anything else is false.
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

void Table::put_raw(int pos, std::string_view bytes) {
  require_writable("PUT");
  const DbfField& f = field(pos);
  // Bytes must match the field length exactly, with no padding or cutting. A mismatch raises the
  // width error before the record is marked changed.
  if (bytes.size() != std::size_t(f.length)) {
    Error e("Data width error: field " + f.name);
    e.subsystem("DBFCDX", 1021).gen(kGenDataWidth).file(path_).arg(f.name);
    throw e;
  }
  mark_changed();
  std::memcpy(record_.data() + f.offset, bytes.data(), bytes.size());
}

void Table::put_text(int pos, std::string_view text) {
  require_writable("PUT");
  const DbfField& f = field(pos);
  if (f.type == 'C') {
    mark_changed();
    char* p = record_.data() + f.offset;
    // Text is cut at the field length or padded with blanks, so "AB" in C(4) becomes "AB  ".
    std::size_t n = std::min(text.size(), std::size_t(f.length));
    std::memcpy(p, text.data(), n);
    std::memset(p + n, ' ', std::size_t(f.length) - n);
    return;
  }
  if (f.is_memo() && memo_) {
    mark_changed();
    // The memo goes to its file first; the record that points at it follows at commit.
    std::uint64_t block = memo_->write(memo_block(f), text);
    set_memo_block(f, block);
    return;
  }
  // A memo field with no open memo file is a type error, like any field type that is not text.
  throw type_error(path_, f, "PUT");
}

void Table::put_number(int pos, double value) {
  require_writable("PUT");
  const DbfField& f = field(pos);
  if (f.type != 'N' && f.type != 'F') throw type_error(path_, f, "PUT");
  mark_changed();
  auto text = format_number(value, f.length, f.decimals);
  char* p = record_.data() + f.offset;
  // format_number gives nothing when the value does not fit the width and decimals. The field is
  // filled with asterisks before the defaultable width error, so the record keeps that mark.
  if (!text) {
    std::memset(p, '*', std::size_t(f.length));
    Error e("Data width error: field " + f.name);
    e.subsystem("DBFCDX", 1021).gen(kGenDataWidth).file(path_).arg(f.name).defaultable();
    throw e;
  }
  std::memcpy(p, text->data(), text->size());
}

void Table::put_date(int pos, JulianDay day) {
  require_writable("PUT");
  const DbfField& f = field(pos);
  // Only 8-byte text dates are written here; binary-day date fields, which get_date can read, are
  // refused.
  if (f.type != 'D' || f.length != 8) throw type_error(path_, f, "PUT");
  mark_changed();
  std::string text = dtos(day);
  std::memcpy(record_.data() + f.offset, text.data(), 8);
}

void Table::put_logical(int pos, bool value) {
  require_writable("PUT");
  const DbfField& f = field(pos);
  if (f.type != 'L') throw type_error(path_, f, "PUT");
  mark_changed();
  record_[std::size_t(f.offset)] = value ? 'T' : 'F';
}

}  // namespace xbase
