/*
 * Builds an XML file's text in memory and writes it only at End. New checks the folder and writes
 * the declaration, an optional stylesheet line and, for UBL, an open Invoice element. Open writes
 * an element and keeps its tag on aMark unless it closes on the same line, and Close pops one tag.
 * End closes all tags that remain before writing or deleting the file. Indentation is one blank
 * per open level.
 */
#include "xml/xml_write.h"

#include "paths/path_util.h"
#include "paths/text_trim.h"
#include "platform/filesystem.h"
#include "platform/os_error.h"
#include "xbase/number_format.h"
#include "xml/file_text.h"
#include "xml/xml_masks.h"

namespace renova {

namespace {

constexpr std::string_view kUblNamespaces =
    " xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-1.0\""
    " xmlns:udt=\"urn:oasis:names:specification:ubl:schema:xsd:UnspecializedDatatypes-1.0\""
    " xmlns:sdt=\"urn:oasis:names:specification:ubl:schema:xsd:SpecializedDatatypes-1.0\""
    " xmlns:cur=\"urn:oasis:names:specification:ubl:schema:xsd:CurrencyCode-1.0\""
    " xmlns:ccts=\"urn:oasis:names:specification:ubl:schema:xsd:CoreComponentParameters-1.0\""
    " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-1.0\""
    " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-1.0\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xsi:schemaLocation=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-1.0 "
    "UBL-Invoice-1.0.xsd\"";

// Tags may carry text after a blank, but closing tags use only the first word, so "Invoice x"
// closes as "</Invoice>".
std::string first_word(std::string_view tag) {
  return std::string(tag.substr(0, tag.find(' ')));
}

// Attribute values are escaped so that the file stays well-formed whatever the data hold.
std::string attribute_text(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// Numbers and text are trimmed, dates go through the YYYY-MM-DD mask, logicals become true or
// false, and Nil gives an empty text.
std::string xml_value_text(const xbase::Value& value) {
  switch (value.type()) {
    case xbase::ValueType::Numeric:
      return std::string(internal::alltrim(xbase::str(value)));
    case xbase::ValueType::Date:
      return CMascarasXML::cMasFecha(value);
    case xbase::ValueType::Logical:
      return value.as_logical() ? "true" : "false";
    case xbase::ValueType::Character:
    case xbase::ValueType::Memo:
      return std::string(internal::alltrim(value.str()));
    case xbase::ValueType::Nil:
      break;
  }
  return std::string();
}

std::unique_ptr<CXMLWrite> CXMLWrite::New(std::string file_name, std::string version,
                                          std::string encoding, std::string style_sheet,
                                          bool formatted, bool ubl) {
  std::optional<std::string> folder = GETDIRECTORYNAME(file_name);
  // When GETDIRECTORYNAME gives nothing or an empty folder, the name is accepted; only a named
  // folder that does not exist gives null.
  if (folder && !folder->empty() && !platform::folder_exists(*folder)) return nullptr;
  std::unique_ptr<CXMLWrite> w(new CXMLWrite());
  w->cFileName = std::move(file_name);
  w->lFormated = formatted;
  w->CR = formatted ? "\r\n" : "";
  w->lUBL = ubl;
  w->Procesar("<?xml version=\"" + version + "\"  encoding=\"" + encoding + "\"?>");
  std::string_view sheet = internal::alltrim(style_sheet);
  if (!sheet.empty())
    w->Procesar("<?xml-stylesheet href=\"" + attribute_text(sheet) + "\" Type=\"text/xsl\"?>");
  // Forced, so it is written without a value, and left open for End to close.
  if (ubl) w->Open("Invoice", {}, {}, xbase::Value(), false, true);
  return w;
}

CXMLWrite::~CXMLWrite() {
  if (!ended_) End();
}

void CXMLWrite::Procesar(std::string_view line) {
  if (lFormated) out_.append(aMark.size(), ' ');
  out_ += line;
  out_ += CR;
}

void CXMLWrite::Open(std::string_view tag, std::string_view data_type, const Attributes& attributes,
                     const xbase::Value& value, bool close, bool force) {
  // Only Nil or an empty string counts as empty; a zero or a false value is still written.
  bool empty_text = value.is_nil() || (value.is_string() && value.str().empty());
  if (empty_text && !force) return;
  aMark.emplace_back(tag);
  std::string text;
  // These characters are dropped, not escaped: "a & b" is written as "a  b".
  for (char c : xml_value_text(value))
    if (c != '<' && c != '>' && c != '&') text += c;
  std::string line = "<" + std::string(tag);
  if (aMark.size() == 1 && lUBL) line += kUblNamespaces;
  if (!data_type.empty()) line += " dt:dt= \"" + std::string(data_type) + "\"";
  for (const auto& [name, v] : attributes) line += " " + name + " = \"" + attribute_text(v) + "\" ";
  line += ">" + text;
  // The line is indented by the depth that includes the new element, closed or not.
  std::size_t depth = aMark.size();
  if (close) {
    line += "</" + first_word(tag) + ">";
    aMark.pop_back();
  }
  if (lFormated) out_.append(depth, ' ');
  out_ += line;
  out_ += CR;
}

void CXMLWrite::Close() {
  if (aMark.empty()) return;
  // Indented by the depth that still includes the tag being closed.
  Procesar("</" + first_word(aMark.back()) + ">");
  aMark.pop_back();
}

bool CXMLWrite::End(bool erase) {
  // Once ended, later calls, including the destructor's, do nothing and report true.
  if (ended_) return true;
  while (!aMark.empty()) Close();
  ended_ = true;
  // Erasing deletes the file and reports true whatever the deletion gives.
  if (erase) {
    platform::delete_file(cFileName);
    return true;
  }
  return xml::write_file_text(cFileName, out_) == platform::kOsOk;
}

}  // namespace renova
