// The system's own light XML element model: elements with a tag, a text value, attributes in the
// order they were read (a name may repeat), children in order and an optional hierarchical code,
// plus the document that holds the root element. It is what CXmlReadDocument produces and what
// the enumerated-code builder makes. Values are kept exactly as given: nothing is decoded or
// trimmed. It does not parse or write text (xml_read_document.h, xml_write_document.h do).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace renova {

class CXmlElement : public std::enable_shared_from_this<CXmlElement> {
 public:
  using Ptr = std::shared_ptr<CXmlElement>;

  // A new element; with a parent it adds itself to the parent's children (SetElement).
  static Ptr New(std::string tag, const Ptr& parent = nullptr,
                 std::optional<std::string> code = std::nullopt);
  ~CXmlElement();
  CXmlElement(const CXmlElement&) = delete;
  CXmlElement& operator=(const CXmlElement&) = delete;

  const std::string& GetTag() const { return cTag; }
  const std::string& GetValue() const { return cValue; }
  void SetValue(std::string value) { cValue = std::move(value); }

  std::size_t nLenElements() const { return aElements.size(); }
  bool TieneElements() const { return !aElements.empty(); }
  std::size_t nLenAtributos() const { return aAtributos.size(); }
  bool TieneAtributos() const { return !aAtributos.empty(); }

  // Appends (tag, element) to the children; the child's parent link is not changed. A missing
  // element is refused with a stop box; an element that would contain itself throws xbase::Error.
  void SetElement(const Ptr& element);
  // Appends the pair; an attribute of the same name is not replaced.
  void SetAtributo(std::string name, std::string value);

  // The first child with exactly that tag, or null.
  Ptr GetElement(std::string_view tag) const;
  // Every child with that tag, in order.
  std::vector<Ptr> GetListaElements(std::string_view tag) const;
  // The value of the first attribute of that name (exact), or nothing.
  std::optional<std::string> GetAtributo(std::string_view name) const;
  // Depth-first, pre-order search below the element: first exact match of the tag, or null.
  Ptr GetElementRecursivo(std::string_view tag) const;
  // The same search comparing the code exactly.
  Ptr GetElementRecursivoPorCodigo(std::string_view code) const;
  // From this element up the parent links, the first node whose trimmed code equals the trimmed
  // code; failing that, the downward search by code from the topmost node reached.
  Ptr oGetElementEnPadresDelNodo(std::string_view code);

  // With children: empties children and attributes. Without children: nothing changes.
  void EliminarElements();
  // Adds every child of the argument to this element's children (shared, not copied).
  void SetElementos(const Ptr& element);
  // Prunes the argument's subtree and tells whether it is empty: a childless element is empty when
  // its value is empty; an element with children when every child is empty. Empty children are
  // emptied and removed from their parent.
  bool EliminarNodosSinHojas(const Ptr& element);

  // Drops children, attributes and the parent link (the children themselves are not ended).
  void End();

  std::vector<std::pair<std::string, Ptr>> aElements;
  std::vector<std::pair<std::string, std::string>> aAtributos;
  std::weak_ptr<CXmlElement> oElementPadre;
  std::optional<std::string> cCodigo;

 protected:
  CXmlElement() = default;
  std::string cTag;
  std::string cValue;
};

// The result of the reader: the root element and the declaration's version and encoding.
class CXmlDocument {
 public:
  CXmlDocument(std::string version_text, std::string encoding_text)
      : version(std::move(version_text)), encoding(std::move(encoding_text)) {}

  // Sets the root; a missing element is ignored (with a stop box in debug mode).
  void SetElement(const CXmlElement::Ptr& element);
  const CXmlElement::Ptr& GetElement() const { return oElement; }
  // Ends the root element and drops it.
  void End();

  CXmlElement::Ptr oElement;
  std::string version;
  std::string encoding;
};

}  // namespace renova
