/*
 * Holds a light element tree: each element owns its children by shared pointer as (tag, element)
 * pairs, points back to its parent weakly, and may carry a code. A child can be shared by several
 * parents, so every walk uses a work list and a set of visited nodes rather than recursion.
 * SetElement refuses any addition that would form a cycle, and the destructor frees deep chains
 * one level at a time. CXmlDocument only holds the root element and the declaration's version and
 * encoding.
 */
#include "xml/xml_element.h"

#include <algorithm>
#include <unordered_set>

#include "paths/text_trim.h"
#include "support/user_interface.h"
#include "xbase/error.h"
#include "xbase/settings.h"

namespace renova {

namespace {

// True when target is the element or lies anywhere below it. Children may be shared between
// elements, so nodes already seen are skipped.
bool reaches(const CXmlElement* from, const CXmlElement* target) {
  std::vector<const CXmlElement*> pending{from};
  std::unordered_set<const CXmlElement*> seen;
  while (!pending.empty()) {
    const CXmlElement* e = pending.back();
    pending.pop_back();
    if (e == target) return true;
    // A child shared by two parents is reached by two paths; it is expanded once.
    if (!seen.insert(e).second) continue;
    for (const auto& [tag, child] : e->aElements)
      if (child) pending.push_back(child.get());
  }
  return false;
}

// Depth-first, pre-order search below the element for the first element the test accepts.
template <typename Test>
CXmlElement::Ptr search_below(const CXmlElement& top, Test test) {
  std::vector<CXmlElement::Ptr> pending;
  // Children are pushed in reverse so the first child is popped first: children [X, Y], with Z
  // below X, are tested in the order X, Z, Y.
  for (auto it = top.aElements.rbegin(); it != top.aElements.rend(); ++it)
    pending.push_back(it->second);
  std::unordered_set<const CXmlElement*> seen;
  while (!pending.empty()) {
    CXmlElement::Ptr e = std::move(pending.back());
    pending.pop_back();
    // Null children are skipped, and a shared element is tested only at its first pre-order
    // position.
    if (!e || !seen.insert(e.get()).second) continue;
    if (test(*e)) return e;
    for (auto it = e->aElements.rbegin(); it != e->aElements.rend(); ++it)
      pending.push_back(it->second);
  }
  return nullptr;
}

}  // namespace

CXmlElement::Ptr CXmlElement::New(std::string tag, const Ptr& parent,
                                  std::optional<std::string> code) {
  Ptr element(new CXmlElement());
  element->cTag = std::move(tag);
  element->cCodigo = std::move(code);
  element->oElementPadre = parent;
  // A new element has no children, so the cycle check in SetElement cannot reject it.
  if (parent) parent->SetElement(element);
  return element;
}

// Released with a work list: read trees may be deep.
CXmlElement::~CXmlElement() {
  std::vector<Ptr> pending;
  // Moving the children out first lets the loop below release them without each destructor walking
  // further down.
  for (auto& [tag, child] : aElements) pending.push_back(std::move(child));
  aElements.clear();
  while (!pending.empty()) {
    Ptr e = std::move(pending.back());
    pending.pop_back();
    // Only an element held by no one else is about to die; its children are moved out so that its
    // own destructor finds nothing to descend into. A shared element keeps its children, and
    // dropping this reference only lowers the count.
    if (e && e.use_count() == 1) {
      for (auto& [tag, child] : e->aElements) pending.push_back(std::move(child));
      e->aElements.clear();
    }
  }
}

void CXmlElement::SetElement(const Ptr& element) {
  if (!element) {
    MsgStop("CXmlElement:SetElement(): Esperaba un objeto de tipo CXmlElement");
    return;
  }
  // Placing element below this forms a loop exactly when this already lies in element's subtree,
  // including when element is this.
  if (reaches(element.get(), this))
    throw xbase::Error("An XML element cannot be added below itself or one of its own elements");
  // The tag is copied as it is now; a later change to the child's tag does not change this key.
  aElements.emplace_back(element->cTag, element);
}

void CXmlElement::SetAtributo(std::string name, std::string value) {
  // A repeated name adds a second pair, and GetAtributo always returns the first one.
  aAtributos.emplace_back(std::move(name), std::move(value));
}

CXmlElement::Ptr CXmlElement::GetElement(std::string_view tag) const {
  for (const auto& [t, e] : aElements)
    if (t == tag) return e;
  return nullptr;
}

std::vector<CXmlElement::Ptr> CXmlElement::GetListaElements(std::string_view tag) const {
  std::vector<Ptr> list;
  for (const auto& [t, e] : aElements)
    if (t == tag) list.push_back(e);
  return list;
}

std::optional<std::string> CXmlElement::GetAtributo(std::string_view name) const {
  for (const auto& [n, v] : aAtributos)
    if (n == name) return v;
  return std::nullopt;
}

CXmlElement::Ptr CXmlElement::GetElementRecursivo(std::string_view tag) const {
  return search_below(*this, [tag](const CXmlElement& e) { return e.cTag == tag; });
}

CXmlElement::Ptr CXmlElement::GetElementRecursivoPorCodigo(std::string_view code) const {
  return search_below(*this,
                      [code](const CXmlElement& e) { return e.cCodigo && *e.cCodigo == code; });
}

CXmlElement::Ptr CXmlElement::oGetElementEnPadresDelNodo(std::string_view code) {
  // Going up, both codes are trimmed; the downward fallback gets the untrimmed code and compares
  // it exactly.
  std::string_view wanted = internal::alltrim(code);
  Ptr node = shared_from_this();
  Ptr top = node;
  std::unordered_set<const CXmlElement*>
      seen;  // parent links never loop, but cost nothing to guard
  for (; node && seen.insert(node.get()).second; node = node->oElementPadre.lock()) {
    if (node->cCodigo && internal::alltrim(*node->cCodigo) == wanted) return node;
    // top ends on the highest node reached, where the parent link is empty or expired.
    top = node;
  }
  return top->GetElementRecursivoPorCodigo(code);
}

void CXmlElement::EliminarElements() {
  if (aElements.empty()) return;
  aElements.clear();
  aAtributos.clear();
}

void CXmlElement::SetElementos(const Ptr& element) {
  if (!element) return;
  // With element == this, each child is appended once more, so two children become four entries.
  std::vector<std::pair<std::string, Ptr>> children = element->aElements;  // element may be this
  for (const auto& [tag, child] : children) SetElement(child);
}

bool CXmlElement::EliminarNodosSinHojas(const Ptr& element) {
  if (!element) return false;
  // Post-order walk with an explicit stack: each frame is an element, the index of its next child
  // and whether every child seen so far was empty.
  struct Frame {
    Ptr element;
    std::size_t next = 0;
    bool all_empty = true;
  };
  std::vector<Frame> stack{{element}};
  std::unordered_set<const CXmlElement*> on_path{element.get()};
  bool last_empty = false;
  bool returning = false;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (returning) {
      // The child just finished is at next - 1.
      std::size_t i = f.next - 1;
      if (last_empty) {
        // The child is emptied before it is erased, so other parents that share it see it emptied
        // too.
        Ptr child = f.element->aElements[i].second;
        if (child) child->EliminarElements();
        f.element->aElements.erase(f.element->aElements.begin() + static_cast<long>(i));
        // The erase shifts the next child into index i, so next steps back to visit it.
        --f.next;
      } else {
        f.all_empty = false;
      }
      returning = false;
    }
    // An element whose children were all erased also lands here with next == 0, so its own value
    // decides: P with value "val" and an empty child C loses C but counts as not empty.
    if (!f.element->TieneElements() && f.next == 0) {
      last_empty = f.element->cValue.empty();
    } else if (f.next < f.element->aElements.size()) {
      Ptr child = f.element->aElements[f.next++].second;
      // A null child, or one already on the current path through the public vector, is kept and
      // treated as not empty.
      if (!child || on_path.count(child.get())) {
        f.all_empty = false;  // nothing to prune there
        continue;
      }
      on_path.insert(child.get());
      stack.push_back({child});
      continue;
    } else {
      last_empty = f.all_empty;
    }
    on_path.erase(stack.back().element.get());
    stack.pop_back();
    // returning tells the parent frame to apply last_empty to the child at next - 1; the argument
    // has no parent frame, so it is never removed itself.
    returning = !stack.empty();
  }
  return last_empty;
}

void CXmlElement::End() {
  // Only this element's references are dropped; shared children stay intact for their other
  // holders.
  aElements.clear();
  aAtributos.clear();
  oElementPadre.reset();
}

void CXmlDocument::SetElement(const CXmlElement::Ptr& element) {
  if (!element) {
    if (xbase::settings().debugMode)
      MsgStop("CXmlDocument:SetElement(): Esperaba objeto de tipo aCXmlElement");
    return;
  }
  oElement = element;
}

void CXmlDocument::End() {
  if (oElement) oElement->End();
  oElement.reset();
}

}  // namespace renova
