#include "xml/xml_read_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/user_interface.h"
#include "xbase/error.h"

namespace {

using renova::CXmlElement;
using renova::CXmlReadDocument;

// Replaces the boxes by a recording for the test's length.
class RecordedBoxes {
 public:
  RecordedBoxes()
      : previous_(
            renova::replace_user_interface(std::make_unique<renova::RecordingUserInterface>())) {}
  ~RecordedBoxes() { renova::replace_user_interface(std::move(previous_)); }
  std::vector<renova::RecordingUserInterface::Shown>& shown() {
    return static_cast<renova::RecordingUserInterface&>(renova::user_interface()).shown;
  }

 private:
  std::unique_ptr<renova::UserInterface> previous_;
};

CXmlElement::Ptr root_of(CXmlReadDocument& reader, std::string_view text) {
  reader.Load(text);
  return reader.GetXmlDocument() ? reader.GetXmlDocument()->GetElement() : nullptr;
}

TEST(CXmlReadDocument, TableListWithSelfClosingChildren) {
  CXmlReadDocument reader;
  auto root = root_of(reader,
                      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<TABLES>\n"
                      "  <TABLE NAME=\"A\" />\n\t\t<TABLE   NAME=\"B\"/>\n</TABLES>\n");
  ASSERT_TRUE(root);
  EXPECT_EQ(reader.GetXmlDocument()->version, "1.0");
  EXPECT_EQ(reader.GetXmlDocument()->encoding, "ISO-8859-1");
  EXPECT_EQ(root->GetTag(), "TABLES");
  auto tables = root->GetListaElements("TABLE");
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0]->GetAtributo("NAME"), "A");
  EXPECT_EQ(tables[1]->GetAtributo("NAME"), "B");
  EXPECT_EQ(tables[0]->nLenAtributos(), 1u);
  EXPECT_EQ(tables[1]->nLenAtributos(), 1u);
  EXPECT_EQ(tables[0]->oElementPadre.lock(), root);
  EXPECT_EQ(root->GetListaElements("table").size(), 0u);  // tags are case-sensitive
}

TEST(CXmlReadDocument, ReadingRules) {
  struct Case {
    std::string text;
    std::string path;      // tags from the root down, "/" separated
    std::string value;     // value of the element at the path
    std::string version;   // of the declaration
    std::string encoding;  // of the declaration
  } cases[] = {
      // Text is kept with its blanks and line breaks, and entities stay as they are.
      {"<R><C>  a &amp; b\r\n c </C></R>", "R/C", "  a &amp; b\r\n c ", "", ""},
      // A comment between elements produces no element; one inside content is skipped.
      {"<R><!-- <X/> --><C>v</C><!-- y --></R>", "R/C", "v", "", ""},
      // Single quotes in the declaration give empty version and encoding.
      {"<?xml version='1.0' encoding='ISO-8859-1'?><R><C>v</C></R>", "R/C", "v", "", ""},
      // The version ends at a double quote followed by a blank: without one it stays empty.
      {"<?xml version=\"1.0\" ?><R><C>v</C></R>", "R/C", "v", "1.0", ""},
      {"<?xml version=\"1.0\"?><R><C>v</C></R>", "R/C", "v", "", ""},
      // An element containing an element of its own name ends at the first closing tag.
      {"<R><A><A>x</A></A></R>", "R/A/A", "", "", ""},
      // A missing closing tag gives an element without content; reading goes on after it.
      {"<R><A><B>v</B></R>", "R/B", "v", "", ""},
      {"<R><A>text</R>", "R/A", "", "", ""},
      // Mixed content: text between children is ignored.
      {"<R>before<C>v</C>after</R>", "R", "", "", ""},
      // Windows-1252 bytes pass through.
      {"<R><C>Espa\xf1"
       "a</C></R>",
       "R/C",
       "Espa\xf1"
       "a",
       "", ""},
  };
  for (const auto& c : cases) {
    CXmlReadDocument reader;
    auto e = root_of(reader, c.text);
    ASSERT_TRUE(e) << c.text;
    std::string_view path = c.path;
    EXPECT_EQ(e->GetTag(), path.substr(0, path.find('/'))) << c.text;
    for (std::size_t at = path.find('/'); at != std::string_view::npos && e;) {
      std::size_t next = path.find('/', at + 1);
      e = e->GetElement(path.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
      at = next;
    }
    ASSERT_TRUE(e) << c.text;
    EXPECT_EQ(e->GetValue(), c.value) << c.text;
    EXPECT_EQ(reader.GetXmlDocument()->version, c.version) << c.text;
    EXPECT_EQ(reader.GetXmlDocument()->encoding, c.encoding) << c.text;
  }
}

TEST(CXmlReadDocument, AttributesAreTakenAsTheyStand) {
  CXmlReadDocument reader;
  auto root = root_of(reader, "<R A=\"1\" B = \"x &amp; y\" A=\"2\" C='q' D=\"open/>");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->nLenAtributos(), 4u);
  EXPECT_EQ(root->aAtributos[0], (std::pair<std::string, std::string>{"A", "1"}));
  EXPECT_EQ(root->aAtributos[1], (std::pair<std::string, std::string>{"B", "x &amp; y"}));
  EXPECT_EQ(root->aAtributos[2], (std::pair<std::string, std::string>{"A", "2"}));
  // Single quotes are not delimiters: the value runs from the next double quote to the end.
  EXPECT_EQ(root->aAtributos[3].first, "C");
  EXPECT_EQ(root->aAtributos[3].second, "open");
  EXPECT_EQ(root->GetAtributo("A"), "1");
  EXPECT_EQ(root->GetAtributo("E"), std::nullopt);
}

TEST(CXmlReadDocument, MalformedTextNeverFails) {
  for (std::string_view text : {"", "<", ">", "<R", "<R><", "</R>", "<!--", "<R><!--x", "<?xml",
                                "<?xml version=\"", "<<<>>>", "<R A=\"1></R>", "<>x</>"}) {
    CXmlReadDocument reader;
    reader.Load(text);
    ASSERT_NE(reader.GetXmlDocument(), nullptr) << text;
    reader.End();
    EXPECT_EQ(reader.GetXmlDocument(), nullptr);
  }
}

TEST(CXmlReadDocument, LoadFileReadsFilesAndReportsMissingOnes) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("xmlread_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "Config.xml", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<CONFIG><TABLES><TABLE NAME=\"X\" "
         "BYUSER=\"YES\"/></TABLES></CONFIG>";
  {
    CXmlReadDocument reader;
    reader.LoadFile(folder.string() + "\\config.XML");  // Windows-style name, any case
    ASSERT_NE(reader.GetXmlDocument(), nullptr);
    auto tables = reader.GetXmlDocument()->GetElement()->GetElementRecursivo("TABLE");
    ASSERT_TRUE(tables);
    EXPECT_EQ(tables->GetAtributo("BYUSER"), "YES");
  }
  RecordedBoxes boxes;
  CXmlReadDocument reader;
  std::string missing = (folder / "none.xml").string();
  reader.LoadFile(missing);
  EXPECT_EQ(reader.GetXmlDocument(), nullptr);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].kind, "stop");
  EXPECT_EQ(boxes.shown()[0].text, "Error al  intentar abrir el archivo: " + missing);
  EXPECT_EQ(boxes.shown()[0].title, "Atenci\xf3n");
  fs::remove_all(folder);
}

TEST(CXmlReadDocument, DeepNestingDoesNotExhaustTheStack) {
  std::string text;
  const int depth = 2000;  // the reader's scans make deep nesting quadratic
  for (int i = 0; i < depth; ++i) text += "<a" + std::to_string(i) + ">";
  text += "x";
  for (int i = depth - 1; i >= 0; --i) text += "</a" + std::to_string(i) + ">";
  CXmlReadDocument reader;
  auto e = root_of(reader, text);
  int levels = 1;
  while (e->TieneElements()) {
    e = e->aElements[0].second;
    ++levels;
  }
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(e->GetValue(), "x");
}

TEST(CXmlElement, ChildrenSearchAndAttributes) {
  auto root = CXmlElement::New("R");
  auto a = CXmlElement::New("A", root, "1");
  auto b = CXmlElement::New("B", a, "1.1");
  auto c = CXmlElement::New("A", root, "2");
  auto d = CXmlElement::New("D", c, "2.1");
  EXPECT_EQ(root->nLenElements(), 2u);
  EXPECT_EQ(root->GetElement("A"), a);
  EXPECT_EQ(root->GetElement("B"), nullptr);
  EXPECT_EQ(root->GetListaElements("A"), (std::vector<CXmlElement::Ptr>{a, c}));
  EXPECT_EQ(root->GetElementRecursivo("B"), b);  // pre-order: A's subtree before the second A
  EXPECT_EQ(root->GetElementRecursivo("R"), nullptr);
  EXPECT_EQ(root->GetElementRecursivoPorCodigo("2.1"), d);
  a->SetAtributo("K", "1");
  a->SetAtributo("K", "2");  // not replaced
  EXPECT_EQ(a->nLenAtributos(), 2u);
  EXPECT_EQ(a->GetAtributo("K"), "1");
  // Up the parents, then down from the top: the sibling of an ancestor is found.
  EXPECT_EQ(b->oGetElementEnPadresDelNodo(" 1 "), a);
  EXPECT_EQ(b->oGetElementEnPadresDelNodo("2.1"), d);
  EXPECT_EQ(b->oGetElementEnPadresDelNodo("9"), nullptr);
}

TEST(CXmlElement, EliminarElementsAndSharedChildren) {
  auto leaf = CXmlElement::New("L");
  leaf->SetAtributo("X", "1");
  leaf->EliminarElements();  // without children nothing changes
  EXPECT_TRUE(leaf->TieneAtributos());
  auto parent = CXmlElement::New("P");
  CXmlElement::New("C", parent);
  parent->SetAtributo("X", "1");
  auto other = CXmlElement::New("O");
  other->SetElementos(parent);  // shared, not copied
  EXPECT_EQ(other->aElements[0].second, parent->aElements[0].second);
  EXPECT_EQ(other->aElements[0].second->oElementPadre.lock(), parent);
  parent->EliminarElements();
  EXPECT_FALSE(parent->TieneElements());
  EXPECT_FALSE(parent->TieneAtributos());
  EXPECT_TRUE(other->TieneElements());
}

TEST(CXmlElement, RefusesMissingElementsAndLoops) {
  RecordedBoxes boxes;
  auto root = CXmlElement::New("R");
  auto child = CXmlElement::New("C", root);
  root->SetElement(nullptr);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text,
            "CXmlElement:SetElement(): Esperaba un objeto de tipo CXmlElement");
  EXPECT_EQ(root->nLenElements(), 1u);
  EXPECT_THROW(child->SetElement(root), xbase::Error);
  EXPECT_THROW(root->SetElement(root), xbase::Error);
  EXPECT_THROW(child->SetElementos(root), xbase::Error);  // would put child below itself
}

TEST(CXmlElement, EliminarNodosSinHojasPrunesEmptyBranches) {
  auto root = CXmlElement::New("R");
  auto keep = CXmlElement::New("K", root);
  CXmlElement::New("V", keep)->SetValue("x");
  CXmlElement::New("E", keep);  // empty leaf: removed
  auto branch = CXmlElement::New("B", root);
  CXmlElement::New("E1", branch);
  CXmlElement::New("E2", CXmlElement::New("E3", branch));
  EXPECT_FALSE(root->EliminarNodosSinHojas(root));
  ASSERT_EQ(root->nLenElements(), 1u);
  EXPECT_EQ(root->aElements[0].second, keep);
  ASSERT_EQ(keep->nLenElements(), 1u);
  EXPECT_EQ(keep->aElements[0].first, "V");

  auto empty = CXmlElement::New("R");
  CXmlElement::New("A", empty);
  EXPECT_TRUE(keep->EliminarNodosSinHojas(empty));  // works on the argument
  EXPECT_FALSE(empty->TieneElements());
  EXPECT_TRUE(CXmlElement::New("Z")->EliminarNodosSinHojas(CXmlElement::New("Y")));
}

TEST(CXmlDocument, RootAndEnd) {
  RecordedBoxes boxes;
  renova::CXmlDocument doc("1.0", "ISO-8859-1");
  auto root = CXmlElement::New("R");
  CXmlElement::New("C", root);
  doc.SetElement(root);
  doc.SetElement(nullptr);  // ignored
  EXPECT_EQ(doc.GetElement(), root);
  EXPECT_TRUE(boxes.shown().empty());  // the box is only for debug mode
  doc.End();
  EXPECT_EQ(doc.GetElement(), nullptr);
  EXPECT_FALSE(root->TieneElements());
}

}  // namespace
