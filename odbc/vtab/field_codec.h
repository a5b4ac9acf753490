// Field bytes to SQL values and back, with each dialect's reading of blank values (Jet: NULL;
// FoxPro: blank text, 0, false) and of character fields (Jet trims trailing blanks, FoxPro keeps
// the padding). Text values are UTF-8; field bytes are Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "odbc/vtab/table_source.h"

namespace odbc::vtab {

struct Cell {
  enum Kind { kNull, kInteger, kReal, kText, kBlob };
  Kind kind = kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;  // text (UTF-8) or blob bytes

  static Cell null() { return {}; }
  static Cell of(std::int64_t v) { return {kInteger, v, 0, {}}; }
  static Cell of_real(double v) { return {kReal, 0, v, {}}; }
  static Cell of_text(std::string v) { return {kText, 0, 0, std::move(v)}; }
};

struct CodecOptions {
  bool jet = true;  // Jet readings; false: FoxPro
};

// The SQL value of a field's stored bytes.
Cell decode_field(const Column& column, std::string_view bytes, CodecOptions options);

// The bytes to store for a value. Throws xbase::Error naming the field when the value does not fit
// (numeric overflow, text too long on Jet, a text that is not a date, ...).
std::string encode_field(const Column& column, const Cell& value, CodecOptions options);

// The SQLite declared type of a column ("CHAR(10)", "NUMERIC(12,2)", "DATE", ...).
std::string declared_type(const Column& column);

}  // namespace odbc::vtab
