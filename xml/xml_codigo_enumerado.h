// The enumerated-code builder: turns a flat list of nodes with hierarchical codes ("1", "1.2",
// "1.2.1": a code's parent is its text before the last separator) and a data provider into a
// CXmlElement tree, or streams it straight to a file. The provider gives each node's value and
// steers, through its answers to the load actions, whether a node is built and how often a node
// with a data source (a table alias or an array) repeats. In the file, opening tags wait until a
// value below them is written, and nodes with an empty value are left out.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "xml/xml_element.h"
#include "xml/xml_write.h"

namespace renova {

// One entry of a node list.
struct CXmlNodo {
  std::string cCodigo;
  std::string cTag;
  CXMLWrite::Attributes aAtributos;
  // Where the node repeats from: nothing (built once), a table alias (once per record from the
  // current one on), or an array of that many elements.
  std::variant<std::monostate, std::string, std::size_t> origen;
};
using CXmlListaNodos = std::vector<CXmlNodo>;

// The load actions the provider is asked about.
enum AccionCarga : int {
  kAccionPuedeCrearse = 0,  // may the node be built at all
  kAccionCrear = 1,         // build this occurrence
  kAccionHayOtra = 2,       // is there another occurrence (nodes with a data source)
  kAccionCreada = 3,        // an occurrence was built
  kAccionTerminado = 4,     // the node is finished
  kAccionSiguiente = 5,     // move to the next occurrence
};

// The data provider; the base gives empty values and says yes to every action.
class CXMLInterfaz {
 public:
  virtual ~CXMLInterfaz() = default;
  // The value of the node at index in the list; element is the node built for it (null when
  // streaming to a file); position is the occurrence (1-based) of the nearest repeating node.
  virtual std::string cCalcularDato(const CXmlListaNodos& list, const CXmlElement::Ptr& element,
                                    std::size_t index, std::size_t position);
  virtual bool lAccionCarga(std::string_view code, int action, std::size_t position);

  CXmlListaNodos aSubFormato;
};

class CXMLUtilCodigoEnumerado {
 public:
  // Without a file name builds element trees; with one streams to that file (formatted, without
  // the invoice envelope).
  explicit CXMLUtilCodigoEnumerado(std::string separator = ".", std::string file_name = {},
                                   std::string version = "1.0",
                                   std::string encoding = "ISO-8859-1");

  // Builds the nodes of the list below the parent (or as a new tree) and answers the top element:
  // the parent when given, else the first element built (null when streaming).
  CXmlElement::Ptr oCargarArbol(CXMLInterfaz& provider, const CXmlListaNodos& list,
                                const CXmlElement::Ptr& parent = nullptr, std::size_t position = 0);
  // Repeats the node at index (with the nodes below it, up to end) over its data source.
  void CargarSubArbol(CXMLInterfaz& provider, const CXmlListaNodos& list, std::size_t index,
                      std::size_t end, const CXmlElement::Ptr& parent);
  // Streaming: closes what is open and writes the file; false when it could not be written.
  bool End();

  std::string SEPARADOR_NODOS;
  bool lPorElementos = true;
  std::unique_ptr<CXMLWrite> oXmlW;

 private:
  struct Pending {
    const CXmlNodo* node;
    bool written;
  };
  void build_range(CXMLInterfaz& provider, const CXmlListaNodos& list, std::size_t begin,
                   std::size_t end, const CXmlElement::Ptr& parent, std::size_t position);
  void build_occurrence(CXMLInterfaz& provider, const CXmlListaNodos& list, std::size_t index,
                        std::size_t end, const CXmlElement::Ptr& parent, std::size_t position);
  std::size_t subtree_end(const CXmlListaNodos& list, std::size_t index, std::size_t end) const;
  std::string parent_code(std::string_view code) const;

  std::vector<Pending> aNodosPendientesCrear;
  CXmlElement::Ptr top_;
};

}  // namespace renova
