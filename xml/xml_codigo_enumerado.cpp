/*
 * Walks a flat, code-ordered node list recursively, either building CXmlElement trees or streaming
 * tags through CXMLWrite. build_range splits a range into sibling subtrees by code prefix and asks
 * the provider about each one. Nodes without a source are built once by build_occurrence, and the
 * others are repeated by CargarSubArbol. When streaming, ancestors wait on aNodosPendientesCrear
 * until a descendant has a value, and oCargarArbol closes whatever is still open.
 */
#include "xml/xml_codigo_enumerado.h"

#include "xbase/work_areas.h"

namespace renova {

std::string CXMLInterfaz::cCalcularDato(const CXmlListaNodos&, const CXmlElement::Ptr&, std::size_t,
                                        std::size_t) {
  return std::string();
}

bool CXMLInterfaz::lAccionCarga(std::string_view, int, std::size_t) {
  return true;
}

CXMLUtilCodigoEnumerado::CXMLUtilCodigoEnumerado(std::string separator, std::string file_name,
                                                 std::string version, std::string encoding)
    : SEPARADOR_NODOS(separator.empty() ? std::string(".") : std::move(separator)),
      lPorElementos(file_name.empty()) {
  if (!lPorElementos)
    oXmlW = CXMLWrite::New(std::move(file_name), std::move(version), std::move(encoding),
                           std::string(), true, false);
}

std::string CXMLUtilCodigoEnumerado::parent_code(std::string_view code) const {
  // Example: with "." the code "1.2.1" gives "1.2", while "1" gives an empty code, so the node
  // goes below the enclosing element.
  std::size_t at = code.rfind(SEPARADOR_NODOS);
  return at == std::string_view::npos ? std::string() : std::string(code.substr(0, at));
}

// The entries after index whose codes lie below the entry's code.
std::size_t CXMLUtilCodigoEnumerado::subtree_end(const CXmlListaNodos& list, std::size_t index,
                                                 std::size_t end) const {
  // The separator is appended so that "1.1" does not take "1.10" as a child. The scan stops at the
  // first entry outside the prefix, so each subtree must follow its node contiguously. From "1.2"
  // in the invoice list, the end is the index of "1.3".
  const std::string prefix = list[index].cCodigo + SEPARADOR_NODOS;
  std::size_t j = index + 1;
  while (j < end && list[j].cCodigo.starts_with(prefix)) ++j;
  return j;
}

CXmlElement::Ptr CXMLUtilCodigoEnumerado::oCargarArbol(CXMLInterfaz& provider,
                                                       const CXmlListaNodos& list,
                                                       const CXmlElement::Ptr& parent,
                                                       std::size_t position) {
  top_ = parent;
  build_range(provider, list, 0, list.size(), parent, position);
  // Pops any entries still pending, closing those whose tags were opened.
  while (!aNodosPendientesCrear.empty()) {
    if (aNodosPendientesCrear.back().written && oXmlW) oXmlW->Close();
    aNodosPendientesCrear.pop_back();
  }
  return lPorElementos ? top_ : nullptr;
}

void CXMLUtilCodigoEnumerado::build_range(CXMLInterfaz& provider, const CXmlListaNodos& list,
                                          std::size_t begin, std::size_t end,
                                          const CXmlElement::Ptr& parent, std::size_t position) {
  for (std::size_t i = begin; i < end;) {
    std::size_t j = subtree_end(list, i, end);
    const CXmlNodo& node = list[i];
    // A refused node skips its whole subtree, because i jumps to j, and it gets no Terminado call.
    if (provider.lAccionCarga(node.cCodigo, kAccionPuedeCrearse, position)) {
      if (std::holds_alternative<std::monostate>(node.origen))
        build_occurrence(provider, list, i, j, parent, position);
      else
        CargarSubArbol(provider, list, i, j, parent);
      // Terminado is reported with the enclosing position, not an occurrence number, so a
      // top-level node reports 0.
      provider.lAccionCarga(node.cCodigo, kAccionTerminado, position);
    }
    i = j;
  }
}

void CXMLUtilCodigoEnumerado::CargarSubArbol(CXMLInterfaz& provider, const CXmlListaNodos& list,
                                             std::size_t index, std::size_t end,
                                             const CXmlElement::Ptr& parent) {
  const CXmlNodo& node = list[index];
  const std::string* alias = std::get_if<std::string>(&node.origen);
  const std::size_t* count = std::get_if<std::size_t>(&node.origen);
  // The source's end stops the repetition whatever the provider answers, so that it always ends.
  auto more = [&](std::size_t position) {
    // An array source gives positions 1 through count. An alias source repeats until the table's
    // eof, and an alias not found in the work areas gives no occurrence.
    if (count) return position <= *count;
    xbase::Table* table = alias ? xbase::work_areas().find(*alias) : nullptr;
    return table != nullptr && !table->eof();
  };
  for (std::size_t position = 1; more(position); ++position) {
    // HayOtra can end the loop early, while a refused Crear only skips this occurrence; Siguiente
    // and the skip still run.
    if (!provider.lAccionCarga(node.cCodigo, kAccionHayOtra, position)) break;
    if (provider.lAccionCarga(node.cCodigo, kAccionCrear, position)) {
      build_occurrence(provider, list, index, end, parent, position);
      provider.lAccionCarga(node.cCodigo, kAccionCreada, position);
    }
    provider.lAccionCarga(node.cCodigo, kAccionSiguiente, position);
    if (alias) {
      if (xbase::Table* table = xbase::work_areas().find(*alias)) table->skip(1);
    }
  }
}

void CXMLUtilCodigoEnumerado::build_occurrence(CXMLInterfaz& provider, const CXmlListaNodos& list,
                                               std::size_t index, std::size_t end,
                                               const CXmlElement::Ptr& parent,
                                               std::size_t position) {
  const CXmlNodo& node = list[index];
  const bool has_children = end > index + 1;
  if (lPorElementos) {
    // Below the nearest node with the parent code, up from the enclosing element and then down
    // from its top; without one, below the enclosing element.
    CXmlElement::Ptr below = parent;
    std::string code = parent_code(node.cCodigo);
    if (parent && !code.empty()) {
      if (CXmlElement::Ptr found = parent->oGetElementEnPadresDelNodo(code)) below = found;
    }
    CXmlElement::Ptr element = CXmlElement::New(node.cTag, below, node.cCodigo);
    for (const auto& [name, value] : node.aAtributos) element->SetAtributo(name, value);
    element->SetValue(provider.cCalcularDato(list, element, index, position));
    if (!top_) top_ = element;
    build_range(provider, list, index + 1, end, element, position);
    return;
  }
  if (!oXmlW) return;
  std::string value = provider.cCalcularDato(list, nullptr, index, position);
  bool pushed = false;
  if (!value.empty()) {
    // Ancestors not yet written are opened outermost first, before this value, so the nesting in
    // the file matches the list.
    for (auto& pending : aNodosPendientesCrear) {
      if (pending.written) continue;
      oXmlW->Open(pending.node->cTag, {}, pending.node->aAtributos, xbase::Value(), false, true);
      pending.written = true;
    }
    if (has_children) {
      oXmlW->Open(node.cTag, {}, node.aAtributos, xbase::Value::character(value), false, true);
      aNodosPendientesCrear.push_back({&node, true});
      pushed = true;
    } else {
      oXmlW->Open(node.cTag, {}, node.aAtributos, xbase::Value::character(value), true);
    }
  } else if (has_children) {
    // A node with an empty value but with children is remembered unwritten and opened only if a
    // descendant has a value. An empty leaf is left out entirely.
    aNodosPendientesCrear.push_back({&node, false});
    pushed = true;
  }
  // Children get a null parent, since no elements are built in streaming mode.
  build_range(provider, list, index + 1, end, nullptr, position);
  if (pushed) {
    // Only a tag that was actually opened is closed, so each Close matches an Open.
    if (aNodosPendientesCrear.back().written) oXmlW->Close();
    aNodosPendientesCrear.pop_back();
  }
}

bool CXMLUtilCodigoEnumerado::End() {
  // Element mode has nothing to write and reports success.
  return oXmlW ? oXmlW->End() : true;
}

}  // namespace renova
