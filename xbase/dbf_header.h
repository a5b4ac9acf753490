// The DBF file header and field descriptors: parsing with the checks a damaged file needs, the
// layout of a new standard table, and the header rewrite that touches only the bytes the runtime
// owns. Records and values live elsewhere (dbf_record.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xbase {

// One column as a caller describes it when creating a table.
struct FieldSpec {
  std::string name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// One column as stored.
struct DbfField {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';
  int length = 0;
  int decimals = 0;  // 0 for C (its byte 17 is the high byte of the length)
  std::uint8_t flags = 0;
  int offset = 0;  // of the field inside the record (the deletion flag is byte 0)

  bool is_memo() const { return type == 'M' || type == 'P' || type == 'W' || type == 'G'; }
};

struct DbfHeader {
  std::array<std::uint8_t, 32> raw{};  // the first 32 bytes as read, rewritten only in part
  std::uint8_t version = 0x03;
  std::uint32_t stored_count = 0;  // informational: the count comes from the file size
  int header_length = 0;
  int record_length = 0;  // 1 + the field lengths, whatever bytes 10-11 say
  int stored_record_length = 0;
  std::vector<DbfField> fields;  // user fields (hidden _NullFlags columns are skipped)

  bool has_memo_fields() const;
  bool vfp() const { return version >= 0x30 && version <= 0x32; }
  bool memo_version() const;  // the version byte says a memo file belongs to the table
};

// Parses the header from the bytes at the start of the file (at least 32, ideally the whole
// header) and the file's size. Throws xbase::Error (corruption, sub-code 1012) naming `path` for
// anything the runtime refuses or that cannot be read safely.
DbfHeader parse_dbf_header(const std::vector<std::uint8_t>& bytes, std::uint64_t file_size,
                           const std::string& path);

// Validates the structure of a table to create (names, types, widths) and returns the stored
// fields. Throws xbase::Error naming the bad field.
std::vector<DbfField> fields_from_specs(const std::vector<FieldSpec>& specs);

// The header bytes of a new standard table (0x0D 0x00 terminator included, no 0x1A), dated
// `year`/`month`/`day`.
std::vector<std::uint8_t> build_dbf_header(const std::vector<DbfField>& fields, int year, int month,
                                           int day);

// Rewrites the bytes the runtime owns (version, date, count, lengths, flags) in `raw`, keeping
// every other byte.
void stamp_dbf_header(std::array<std::uint8_t, 32>& raw, const DbfHeader& header,
                      std::uint32_t count, bool has_index, int year, int month, int day);

}  // namespace xbase
