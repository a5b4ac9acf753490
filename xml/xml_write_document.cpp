#include "xml/xml_write_document.h"

#include <vector>

#include "support/user_interface.h"
#include "xbase/settings.h"

namespace renova {

CXmlWriteDocument::CXmlWriteDocument(CXmlDocument* document) : oXmlDocument(document) {
  if (!document && xbase::settings().debugMode)
    MsgStop("CxmlWrite:New(): Esperaba un objeto de tipo CXmlDocument");
}

bool CXmlWriteDocument::Save(std::string_view file_name, bool force) {
  lWritten = false;
  if (!oXmlDocument) return true;
  oXmlW = CXMLWrite::New(std::string(file_name), oXmlDocument->version, oXmlDocument->encoding,
                         std::string(), true, false);
  if (!oXmlW) return true;
  // Each level: an element and the index of its next child; iterative, as trees may be deep.
  // Children may be shared between elements, so an element already on the path is not entered
  // again (a loop would never end).
  std::vector<std::pair<const CXmlElement*, std::size_t>> open;
  auto visit = [&](const CXmlElement& e) {
    if (e.TieneElements()) {
      oXmlW->Open(e.GetTag(), {}, e.aAtributos, xbase::Value::character(e.GetValue()), false, true);
      open.emplace_back(&e, 0);
    } else {
      oXmlW->Open(e.GetTag(), {}, e.aAtributos, xbase::Value::character(e.GetValue()), true, force);
    }
  };
  if (const CXmlElement::Ptr& root = oXmlDocument->GetElement()) visit(*root);
  while (!open.empty()) {
    auto& [element, next] = open.back();
    if (next == element->aElements.size()) {
      oXmlW->Close();
      open.pop_back();
      continue;
    }
    const CXmlElement* child = element->aElements[next++].second.get();
    bool on_path = false;
    for (const auto& level : open) on_path = on_path || level.first == child;
    if (child && !on_path) visit(*child);
  }
  lWritten = oXmlW->End();
  return true;
}

void CXmlWriteDocument::End() {
  oXmlW.reset();
  oXmlDocument = nullptr;
}

}  // namespace renova
