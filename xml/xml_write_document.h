// Writes a CXmlDocument tree to a file through the streaming writer: formatted, without the
// invoice envelope, with the document's own version and encoding.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "xml/xml_element.h"
#include "xml/xml_write.h"

namespace renova {

class CXmlWriteDocument {
 public:
  // New: keeps the document; a missing one is refused (with a stop box in debug mode) and Save
  // then writes nothing.
  explicit CXmlWriteDocument(CXmlDocument* document);

  // Writes the document: an element with children is opened with its attributes even without a
  // value, its children follow and it is closed; an element without children takes one line, and
  // is left out when its value is empty unless forced. Answers true, as the writer always did;
  // whether the file was written is in lWritten.
  bool Save(std::string_view file_name, bool force = false);
  void End();

  std::unique_ptr<CXMLWrite> oXmlW;
  CXmlDocument* oXmlDocument = nullptr;
  bool lWritten = false;
};

}  // namespace renova
