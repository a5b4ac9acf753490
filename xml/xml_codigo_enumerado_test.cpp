/*
 * Tests the enumerated-code builder with an invoice list and a provider that values nodes by tag
 * and position, logs every action on code 1.2, and refuses node 1.3. The tests check the built
 * tree, the order of actions, the streamed file text, and the ways a repetition ends.
 */
#include "xml/xml_codigo_enumerado.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "testing/temp_folder.h"

namespace {

using namespace renova;

// An invoice with a header, lines repeated over an array of two, and a node the provider refuses.
CXmlListaNodos invoice_nodes() {
  // Vacio gets an empty value from the provider. That empty value drops it only when streaming.
  return {
      {"1", "Factura", {{"Serie", "A"}}, {}},
      {"1.1", "Cabecera", {}, {}},
      {"1.1.1", "Numero", {}, {}},
      {"1.1.2", "Vacio", {}, {}},
      {"1.2", "Linea", {}, std::size_t{2}},
      {"1.2.1", "Articulo", {}, {}},
      {"1.2.2", "Cantidad", {}, {}},
      {"1.3", "Notas", {}, {}},
      {"1.3.1", "Texto", {}, {}},
  };
}

class InvoiceProvider : public CXMLInterfaz {
 public:
  std::string cCalcularDato(const CXmlListaNodos& list, const CXmlElement::Ptr&, std::size_t index,
                            std::size_t position) override {
    const std::string& tag = list[index].cTag;
    if (tag == "Numero") return "F-1";
    // Position is the Linea occurrence, so Articulo gives ART1 and then ART2.
    if (tag == "Articulo") return "ART" + std::to_string(position);
    if (tag == "Cantidad") return std::to_string(position);
    if (tag == "Texto") return "never";
    return "";
  }
  bool lAccionCarga(std::string_view code, int action, std::size_t position) override {
    if (code == "1.2") actions += std::to_string(action) + "@" + std::to_string(position) + " ";
    // Refusing PuedeCrearse for 1.3 drops Notas with its Texto, so the value "never" is never
    // asked for.
    return !(code == "1.3" && action == kAccionPuedeCrearse);
  }
  std::string actions;
};

TEST(CXMLUtilCodigoEnumerado, BuildsElementTreesWithRepeatedNodes) {
  InvoiceProvider provider;
  CXMLUtilCodigoEnumerado builder;
  CXmlElement::Ptr top = builder.oCargarArbol(provider, invoice_nodes());
  ASSERT_TRUE(top);
  EXPECT_EQ(top->GetTag(), "Factura");
  EXPECT_EQ(top->GetAtributo("Serie"), "A");
  EXPECT_EQ(top->GetElement("Cabecera")->GetElement("Numero")->GetValue(), "F-1");
  EXPECT_TRUE(top->GetElement("Cabecera")->GetElement("Vacio"));  // kept: the tree can be pruned
  auto lines = top->GetListaElements("Linea");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]->GetElement("Articulo")->GetValue(), "ART2");
  EXPECT_EQ(lines[1]->GetElement("Cantidad")->cCodigo, "1.2.2");
  EXPECT_EQ(top->GetElement("Notas"), nullptr);
  // 0@0 asks whether 1.2 may be built. Then, for each of the two positions, come HayOtra, Crear,
  // Creada and Siguiente, and finally Terminado at 4@0. The array count of 2 ends the loop before
  // a third HayOtra is asked.
  EXPECT_EQ(provider.actions, "0@0 2@1 1@1 3@1 5@1 2@2 1@2 3@2 5@2 4@0 ");
  top->EliminarNodosSinHojas(top);
  EXPECT_EQ(top->GetElement("Cabecera")->GetElement("Vacio"), nullptr);

  // Below a given parent, which is the answer.
  auto parent = CXmlElement::New("Raiz");
  EXPECT_EQ(CXMLUtilCodigoEnumerado().oCargarArbol(provider, invoice_nodes(), parent), parent);
  EXPECT_EQ(parent->GetElement("Factura")->GetListaElements("Linea").size(), 2u);
}

TEST(CXMLUtilCodigoEnumerado, StreamsOnlyNodesWithValuesBelowThem) {
  namespace fs = std::filesystem;
  test_support::TempFolder temp("enumerado");
  fs::path path = temp.path() / "enumerado.xml";
  InvoiceProvider provider;
  {
    CXMLUtilCodigoEnumerado builder(".", path.string());
    EXPECT_EQ(builder.oCargarArbol(provider, invoice_nodes()), nullptr);
    EXPECT_TRUE(builder.End());
  }
  // Cabecera appears because Numero has a value, while the empty Vacio leaf and the refused Notas
  // are absent.
  EXPECT_EQ(test_support::read_file(path),
            "<?xml version=\"1.0\"  encoding=\"ISO-8859-1\"?>\r\n"
            " <Factura Serie = \"A\" >\r\n"
            "  <Cabecera>\r\n"
            "   <Numero>F-1</Numero>\r\n"
            "  </Cabecera>\r\n"
            "  <Linea>\r\n"
            "   <Articulo>ART1</Articulo>\r\n"
            "   <Cantidad>1</Cantidad>\r\n"
            "  </Linea>\r\n"
            "  <Linea>\r\n"
            "   <Articulo>ART2</Articulo>\r\n"
            "   <Cantidad>2</Cantidad>\r\n"
            "  </Linea>\r\n"
            " </Factura>\r\n");
}

TEST(CXMLUtilCodigoEnumerado, RepetitionEndsWithItsSourceOrTheProvider) {
  struct Stop : CXMLInterfaz {
    bool lAccionCarga(std::string_view, int action, std::size_t position) override {
      // Refusing HayOtra at position 3 stops N at two occurrences, even though its array has 1000.
      return !(action == kAccionHayOtra && position == 3);
    }
  } stop;
  CXmlListaNodos list = {{"1", "R", {}, {}},
                         {"1.1", "N", {}, std::size_t{1000}},
                         {"1.2", "A", {}, std::string("NOALIAS")}};
  auto top = CXMLUtilCodigoEnumerado().oCargarArbol(stop, list);
  EXPECT_EQ(top->GetListaElements("N").size(), 2u);
  EXPECT_EQ(top->GetListaElements("A").size(), 0u);  // an alias not in use gives no occurrence
}

}  // namespace
