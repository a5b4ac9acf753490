/*
 * Reads and writes the fixed 32-byte header and the 32-byte field descriptors of DBF table files.
 * parse_dbf_header checks the version byte, the lengths and each descriptor, upper-cases names and
 * types, and gives each field its byte offset after the record's leading flag byte.
 * fields_from_specs turns field specs into descriptors for a new table, accepting only C, N, F, D,
 * L and M. build_dbf_header serializes those descriptors and calls stamp_dbf_header to fill the
 * version, date, count, lengths and flags of the 32-byte prefix.
 */
#include "xbase/dbf_header.h"

#include <algorithm>

#include "xbase/error.h"
#include "xbase/table_errors.h"

namespace xbase {

namespace {

// Header integers are stored little-endian.
std::uint16_t le16(const std::uint8_t* p) {
  return std::uint16_t(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

Error corrupt(const std::string& path, const std::string& why) {
  return corruption_error(path, why);
}

// Any first byte outside this list is reported as corruption.
bool accepted_version(std::uint8_t v) {
  switch (v) {
    case 0x03:
    case 0x07:
    case 0x83:
    case 0x87:
    case 0xF5:
    case 0xE5:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x06:
    case 0x86:
    case 0xE6:
    case 0xF6:
      return true;
    default:
      return false;
  }
}

// Length rules of the types the runtime knows; false for an unknown type or impossible length.
bool valid_type_length(char type, int length) {
  switch (type) {
    case 'C':
      return length >= 1;
    case 'N':
    case 'F':
      return length >= 1 && length <= 255;
    case 'D':
      return length == 8 || length == 3 || length == 4;
    case 'L':
      return length == 1;
    case 'M':
    case 'P':
    case 'W':
    case 'G':
      return length == 10 || length == 4;
    case 'I':
    case '2':
    case '4':
      return length >= 1 && length <= 8;
    case 'Y':
      return length == 8 || length == 4;
    case 'B':
    case '8':
      return length == 8;
    case 'T':
      return length == 8 || length == 4;
    case '@':
    case '=':
    case '^':
      return length == 8;
    case '+':
      return length == 4;
    case 'V':
    case 'Q':
      return length >= 1;
    case '0':
      return length >= 1;
    default:
      return false;
  }
}

bool valid_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool DbfHeader::has_memo_fields() const {
  return std::any_of(fields.begin(), fields.end(), [](const DbfField& f) { return f.is_memo(); });
}

// When vfp() holds, the memo flag is bit 1 of header byte 28, the same bit stamp_dbf_header sets;
// otherwise the version byte alone decides.
bool DbfHeader::memo_version() const {
  if (vfp()) return (raw[28] & 0x02) != 0;
  return version == 0x83 || version == 0x87 || version == 0xF5 || version == 0xE5 ||
         version == 0x86 || version == 0xE6 || version == 0xF6;
}

DbfHeader parse_dbf_header(const std::vector<std::uint8_t>& bytes, std::uint64_t file_size,
                           const std::string& path) {
  if (bytes.size() < 32 || file_size < 32) throw corrupt(path, "the header is incomplete");
  DbfHeader h;
  std::copy_n(bytes.begin(), 32, h.raw.begin());
  h.version = bytes[0];
  if (!accepted_version(h.version)) throw corrupt(path, "unknown table file type");
  h.stored_count = le32(&bytes[4]);
  h.header_length = le16(&bytes[8]);
  h.stored_record_length = le16(&bytes[10]);
  // The minimum is the 32-byte prefix, one descriptor and the terminator byte: 65.
  if (h.header_length < 32 + 32 + 1) throw corrupt(path, "impossible header length");
  if (std::uint64_t(h.header_length) > file_size)
    throw corrupt(path, "the header is longer than the file");
  if (bytes.size() < std::size_t(h.header_length)) throw corrupt(path, "the header is incomplete");

  // Counts whole descriptor slots. With header_length 97 there are 2 slots holding two fields; the
  // loop ends without seeing 0x0D, and the check after it finds the terminator at byte 96.
  int slots = (h.header_length - 32) / 32;
  int offset = 1;
  bool terminated = false;
  for (int i = 0; i < slots; ++i) {
    const std::uint8_t* d = &bytes[32 + std::size_t(i) * 32];
    if (d[0] == 0x0D) {
      terminated = true;
      break;
    }
    DbfField f;
    char name[11];
    std::copy_n(d, 10, name);
    name[10] = 0;
    // The name is the bytes before the first NUL within 10 bytes, with leading blanks removed and
    // letters upper-cased.
    std::string n(name, std::find(name, name + 10, '\0'));
    std::size_t lead = n.find_first_not_of(' ');
    n = lead == std::string::npos ? std::string() : n.substr(lead);
    for (char& c : n)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    f.name = n;
    f.type = char(d[11]);
    if (f.type >= 'a' && f.type <= 'z') f.type = char(f.type - 'a' + 'A');
    f.length = d[16];
    f.decimals = d[17];
    // Character widths use byte 17 as a high byte, so 0x2C and 0x01 give 300, matching what
    // build_dbf_header writes.
    if (f.type == 'C') {
      f.length += 256 * d[17];
      f.decimals = 0;
    }
    // Byte 18 is read as field flags only when bytes 12..15 are all zero or vfp() holds; otherwise
    // the flags are 0.
    bool clean = std::all_of(d + 12, d + 16, [](std::uint8_t b) { return b == 0; }) || h.vfp();
    f.flags = clean ? d[18] : 0;
    if (!valid_type_length(f.type, f.length))
      throw corrupt(path, "field " + f.name + " has an unknown type or an impossible length");
    // Positive decimals must be fewer than the width; N(5,5) is refused.
    if ((f.type == 'N' || f.type == 'F') && f.decimals > 0 && f.decimals >= f.length)
      throw corrupt(path, "field " + f.name + " has impossible decimals");
    // Offsets start at 1 because byte 0 of each record is the DBF deletion flag.
    f.offset = offset;
    offset += f.length;
    if (offset > 65535) throw corrupt(path, "record too long");
    // The hidden column still advances the offset, so its bytes count in the record length, but it
    // is not listed as a field.
    if (f.type == '0' && (f.flags & 0x01)) continue;  // hidden null-flags column: bytes only
    if (f.name.empty()) throw corrupt(path, "a field has no name");
    h.fields.push_back(std::move(f));
  }
  if (!terminated && 32 + std::size_t(slots) * 32 < std::size_t(h.header_length) &&
      bytes[32 + std::size_t(slots) * 32] == 0x0D)
    terminated = true;
  if (!terminated) throw corrupt(path, "the field list has no terminator");
  if (h.fields.empty()) throw corrupt(path, "the table has no fields");
  // record_length is rebuilt from the descriptor widths; the stored value from bytes 10..11 is
  // kept separately in stored_record_length.
  h.record_length = offset;
  return h;
}

// Spec names have trailing blanks removed and are upper-cased; they must be 1..10 characters of
// A-Z, 0-9 or '_' and unique. D, L and M get fixed widths whatever the spec says, and errors carry
// subsystem DBFCDX code 1003.
std::vector<DbfField> fields_from_specs(const std::vector<FieldSpec>& specs) {
  auto bad = [](const std::string& name, const std::string& why) {
    Error e("Invalid table structure, field " + name + ": " + why);
    e.subsystem("DBFCDX", 1003).gen(kGenCreate).arg(name);
    return e;
  };
  if (specs.empty()) throw bad("", "the table has no fields");
  std::vector<DbfField> out;
  int offset = 1;
  for (const FieldSpec& s : specs) {
    DbfField f;
    std::string name = s.name;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (name.empty() || name.size() > 10 || !std::all_of(name.begin(), name.end(), valid_name_char))
      throw bad(s.name, "invalid name");
    for (const DbfField& other : out)
      if (other.name == name) throw bad(s.name, "duplicate name");
    f.name = name;
    f.type = s.type >= 'a' && s.type <= 'z' ? char(s.type - 'a' + 'A') : s.type;
    f.length = s.width;
    f.decimals = s.decimals;
    switch (f.type) {
      case 'C':
        if (f.length < 1 || f.length > 65535) throw bad(s.name, "invalid width");
        f.decimals = 0;
        break;
      case 'N':
      case 'F':
        // Positive decimals must be at most the width minus 2, which is stricter than the parser:
        // N(5,3) passes and N(5,4) is refused.
        if (f.length < 1 || f.length > 255 || f.decimals < 0 ||
            (f.decimals > 0 && f.decimals >= f.length - 1))
          throw bad(s.name, "invalid width or decimals");
        break;
      case 'D':
        f.length = 8;
        f.decimals = 0;
        break;
      case 'L':
        f.length = 1;
        f.decimals = 0;
        break;
      case 'M':
        f.length = 10;
        f.decimals = 0;
        break;
      default:
        throw bad(s.name, std::string("type ") + f.type + " not supported");
    }
    f.offset = offset;
    offset += f.length;
    if (offset > 65535) throw bad(s.name, "record too long");
    out.push_back(std::move(f));
  }
  // The header length must fit in 16 bits: 32 bytes, then 32 per field, then 2 trailing bytes.
  if (32 + 32 * out.size() + 2 > 65535) throw bad("", "too many fields");
  return out;
}

std::vector<std::uint8_t> build_dbf_header(const std::vector<DbfField>& fields, int year, int month,
                                           int day) {
  // For 3 fields the header is 32 + 96 + 2 = 130 bytes; the terminator goes at 128 and byte 129
  // stays 0.
  std::size_t header_length = 32 + 32 * fields.size() + 2;
  std::vector<std::uint8_t> out(header_length, 0);
  DbfHeader h;
  h.fields = fields;
  h.header_length = int(header_length);
  h.record_length = 1;
  for (const DbfField& f : fields) h.record_length += f.length;
  // 0xF5 is both an accepted version and one that memo_version reports as a memo table, so a new
  // table with memo fields reads back as such.
  h.version = h.has_memo_fields() ? 0xF5 : 0x03;
  // A new table is stamped with a record count of 0 and no index flag.
  stamp_dbf_header(h.raw, h, 0, false, year, month, day);
  std::copy(h.raw.begin(), h.raw.end(), out.begin());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::uint8_t* d = &out[32 + 32 * i];
    const DbfField& f = fields[i];
    // Names are at most 10 bytes, so descriptor byte 10 stays NUL and ends the name for
    // parse_dbf_header.
    std::copy_n(f.name.begin(), std::min<std::size_t>(f.name.size(), 10), d);
    d[11] = std::uint8_t(f.type);
    d[16] = std::uint8_t(f.length & 0xFF);
    d[17] = f.type == 'C' ? std::uint8_t(f.length >> 8) : std::uint8_t(f.decimals);
  }
  out[header_length - 2] = 0x0D;
  return out;
}

void stamp_dbf_header(std::array<std::uint8_t, 32>& raw, const DbfHeader& header,
                      std::uint32_t count, bool has_index, int year, int month, int day) {
  raw[0] = header.version;
  // The year byte holds two digits when vfp() holds, otherwise years since 1900: 2024 is stored as
  // 124.
  raw[1] = std::uint8_t(header.vfp() ? year % 100 : year - 1900);
  raw[2] = std::uint8_t(month);
  raw[3] = std::uint8_t(day);
  // The record count is stored little-endian in bytes 4..7.
  for (int i = 0; i < 4; ++i) raw[4 + i] = std::uint8_t(count >> (8 * i));
  raw[8] = std::uint8_t(header.header_length & 0xFF);
  raw[9] = std::uint8_t(header.header_length >> 8);
  raw[10] = std::uint8_t(header.record_length & 0xFF);
  raw[11] = std::uint8_t(header.record_length >> 8);
  std::uint8_t flags = has_index ? 0x01 : 0x00;
  // Bit 0 records an index and bit 1 memo fields, the bit that memo_version reads when vfp()
  // holds.
  if (header.vfp() && header.has_memo_fields()) flags |= 0x02;
  raw[28] = flags;
}

}  // namespace xbase
