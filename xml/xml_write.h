// The system's streaming XML writer: a declaration, an optional style sheet and UBL invoice
// envelope, then elements opened and closed one line at a time, optionally indented by one blank
// per open element with CR LF line ends. The lines are kept in memory and the file is written at
// End through a temporary name, so that it never exists half-written. It checks no structure: the
// caller opens and closes in order.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/value.h"

namespace renova {

class CXMLWrite {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  // New: the writer with its declaration (and style sheet line and "Invoice" envelope), or null
  // when the file's folder does not exist.
  static std::unique_ptr<CXMLWrite> New(std::string file_name, std::string version = "1.0",
                                        std::string encoding = "ISO-8859-1",
                                        std::string style_sheet = std::string(),
                                        bool formatted = false, bool ubl = true);
  // Ends the writer (writing the file) when End was not called.
  ~CXMLWrite();
  CXMLWrite(const CXMLWrite&) = delete;
  CXMLWrite& operator=(const CXMLWrite&) = delete;

  // Writes an opening tag, optionally with its value and its closing tag on the same line. An
  // empty text value (or NIL) writes nothing unless forced. Text values are trimmed and lose every
  // "<", ">" and "&"; numbers, dates and logicals are written as text. The data type, when given,
  // is written as a dt:dt attribute.
  void Open(std::string_view tag, std::string_view data_type = {},
            const Attributes& attributes = {}, const xbase::Value& value = xbase::Value(),
            bool close = false, bool force = false);
  // Closes the innermost open element.
  void Close();
  // Closes every open element and writes the file (or, with erase, leaves no file). False when
  // the file could not be written.
  bool End(bool erase = false);
  // Writes one line, indented by the number of open elements when formatted.
  void Procesar(std::string_view line);

  const std::string& text() const { return out_; }

  std::string cFileName;
  bool lFormated = false;
  std::string CR;
  std::vector<std::string> aMark;
  bool lUBL = true;

 private:
  CXMLWrite() = default;
  std::string out_;
  bool ended_ = false;
};

// The text a value is written as (before the removal of "<", ">" and "&").
std::string xml_value_text(const xbase::Value& value);

}  // namespace renova
