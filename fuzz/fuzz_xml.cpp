// Fuzzes the XML readers: the system's own scanner must never crash, loop or fail on any text, and
// whatever xml::Document reads it must write as a document that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xml/xml_document.h"
#include "xml/xml_read_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  renova::CXmlReadDocument reader;
  reader.Load(text);
  if (renova::CXmlDocument* doc = reader.GetXmlDocument()) {
    if (renova::CXmlElement::Ptr root = doc->GetElement()) {
      root->GetElementRecursivo("TABLE");
      root->oGetElementEnPadresDelNodo("1");
      root->EliminarNodosSinHojas(root);
    }
  }
  reader.End();

  // Blank text inside mixed content may be dropped by the first writing; from then on writing and
  // reading again must give the same bytes.
  xml::Document parsed = xml::Document::parse(text, xml::Entities::kDecode);
  if (parsed.error() == 0) {
    xml::Document once = xml::Document::parse(parsed.to_text(), xml::Entities::kDecode);
    if (once.error() != 0) std::abort();
    std::string written = once.to_text();
    xml::Document twice = xml::Document::parse(written, xml::Entities::kDecode);
    if (twice.error() != 0 || twice.to_text() != written) std::abort();
  }
  return 0;
}
