// The system's own XML reader: a plain scan for "<" and ">" that builds CXmlElement trees from
// simple documents (double-quoted attributes, text-only or element-only content, self-closing
// tags, comments, the declaration). It decodes no entity, trims no value, and never fails on
// malformed text: a missing ">" or "<" ends the reading, a missing closing tag gives an element
// without content. It is no validating parser; documents the run reads go through xml::Document.
#pragma once

#include <string>
#include <string_view>

#include "xml/xml_element.h"

namespace renova {

class CXmlReadDocument {
 public:
  // Reads and parses a file. A file that cannot be opened shows a stop box and leaves the
  // document absent.
  void LoadFile(std::string_view file_name);
  // Parses text; without a parent this is the top level (declaration and root element), with one
  // the elements found are added below it.
  void Load(std::string_view text, const CXmlElement::Ptr& parent = nullptr);
  // The result, null until a declaration has been looked for.
  CXmlDocument* GetXmlDocument() { return oXmlDocument.get(); }
  // Ends and drops the result.
  void End();

  std::string cText;

 protected:
  // Reads the declaration at the top level; moves the position past it when found.
  void LoadDocument(std::string_view text, std::size_t& position);
  static void LoadAtributos(std::string_view text,
                            std::vector<std::pair<std::string, std::string>>& list);

  std::unique_ptr<CXmlDocument> oXmlDocument;
};

}  // namespace renova
