// An XML document held in memory, standing in for the runtime's document class (TXmlDocument):
// parsed from text with pugixml, or started from a declaration text; searched in document order
// and written with three blanks of indentation per level. Bytes are kept as they are: text is
// Windows-1252 inside the program and is neither decoded nor re-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xml/xml_node.h"

namespace xml {

// How a parsed document treats entities and character references in text and attribute values.
enum class Entities {
  kKeep,    // left as they stand ("&amp;" stays five characters); the schema files are read so
  kDecode,  // decoded, for documents whose content is copied into a document that is written
};

class Document {
 public:
  // An empty document whose written form starts with the declaration text (none when empty).
  explicit Document(std::string declaration = std::string());
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;

  // Parses a whole document. A text that is not well-formed gives a document without elements and
  // a non-zero error().
  static Document parse(std::string_view text, Entities entities = Entities::kKeep);

  // Parse status (nError): 0 when the text was read without error.
  int error() const { return error_; }
  // What went wrong and the byte offset where it was found (empty and 0 without error).
  const std::string& error_text() const { return error_text_; }
  std::size_t error_offset() const { return error_offset_; }

  // The unnamed top node (oRoot); the document element is its child.
  const NodePtr& root() const { return root_; }
  // The first element child of the top node, or null.
  NodePtr document_element() const;

  // The first element of the name in document order (FindFirst), optionally one that has the
  // attribute, and optionally with exactly that value; null when there is none.
  NodePtr find_first(std::string_view name,
                     std::optional<std::string_view> attribute = std::nullopt,
                     std::optional<std::string_view> value = std::nullopt) const;

  const std::string& declaration() const { return declaration_; }

  // The whole document as written to a file: the declaration line, then every element indented by
  // three blanks per level, attributes in ascending byte order of their names, special characters
  // escaped, one line per element, lines ended by a line feed.
  std::string to_text() const;

 private:
  std::string declaration_;
  NodePtr root_;
  int error_ = 0;
  std::string error_text_;
  std::size_t error_offset_ = 0;
};

// Whether the element matches the name and the optional attribute and value (exact comparisons).
bool matches(const Node& node, std::string_view name, std::optional<std::string_view> attribute,
             std::optional<std::string_view> value);

}  // namespace xml
