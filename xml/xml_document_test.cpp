/*
 * Checks the in-memory XML model from outside: parsing with and without entity decoding, error
 * reporting, searches in document order, subtree scans with Scan, moving and editing nodes, and
 * writing text that reads back unchanged. Several cases trace one input through parse and to_text,
 * so the expected strings follow from pugixml's whitespace and escaping options and the
 * three-blank indentation.
 */
#include "xml/xml_document.h"

#include <gtest/gtest.h>

#include "xbase/error.h"
#include "xml/xml_scan.h"

namespace {

using xml::Document;
using xml::Entities;
using xml::Node;

TEST(XmlDocument, ParseKeepsBytesAndEntitiesAsTheyStand) {
  struct Case {
    Entities entities;
    std::string attribute;
    std::string data;
  } cases[] = {
      {Entities::kKeep, "a&amp;b \xf3", "\r\n  t&lt;u\xe1\r\n"},
      {Entities::kDecode, "a&b \xf3", "\r\n  t<u\xe1\r\n"},
  };
  for (const auto& c : cases) {
    // The declaration names ISO-8859-1, but the buffer is loaded as UTF-8 without conversion, so
    // the high bytes and the "\r\n" line ends reach the node unchanged in both cases; only "&amp;"
    // and "&lt;" differ between kKeep and kDecode.
    Document doc = Document::parse(
        "<?xml version='1.0' encoding='ISO-8859-1'?>\n<A>\n  <B X=\"a&amp;b \xf3\">\r\n  "
        "t&lt;u\xe1\r\n</B>\n</A>",
        c.entities);
    ASSERT_EQ(doc.error(), 0);
    xml::NodePtr b = doc.find_first("B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->attribute("X"), c.attribute);
    EXPECT_EQ(b->data(), c.data);
    EXPECT_EQ(doc.document_element()->name(), "A");
    // A's blank text nodes sit between elements and are not its only child, so pugixml drops them
    // and A keeps no data.
    EXPECT_EQ(doc.document_element()->data(), "");  // indentation between elements is no text
  }
}

TEST(XmlDocument, AbsentAttributeDiffersFromEmpty) {
  Document doc = Document::parse("<A E=\"\"/>");
  EXPECT_EQ(doc.document_element()->attribute("E"), std::string());
  EXPECT_EQ(doc.document_element()->attribute("F"), std::nullopt);
  EXPECT_EQ(doc.document_element()->attribute("e"), std::nullopt);  // names are case-sensitive
}

TEST(XmlDocument, MalformedTextGivesAnErrorAndNoElements) {
  // Each text fails in pugixml, and parse returns before building anything, so nothing at all is
  // found.
  for (std::string_view text : {"<A><B></A>", "", "<A x=\"1></A>", "<A>", "no xml"}) {
    Document doc = Document::parse(text);
    EXPECT_NE(doc.error(), 0) << text;
    EXPECT_FALSE(doc.error_text().empty()) << text;
    EXPECT_EQ(doc.document_element(), nullptr) << text;
    EXPECT_EQ(doc.find_first("A"), nullptr) << text;
  }
}

// Document order is pre-order: T "a" comes before its child T "b", which comes before the T "c"
// inside X and the last T "c".
TEST(XmlDocument, FindFirstSearchesInDocumentOrder) {
  Document doc = Document::parse(
      "<R><T NAME=\"a\"><T NAME=\"b\"/></T><X><T NAME=\"c\" K=\"\"/></X><T NAME=\"c\"/></R>");
  ASSERT_EQ(doc.error(), 0);
  struct Case {
    std::string name;
    std::optional<std::string_view> attribute;
    std::optional<std::string_view> value;
    // The case with attribute K finds the T inside X because an empty value still counts as
    // present; "C" finds nothing because values are compared exactly.
    std::optional<std::string> found_name;  // NAME of the element found, nothing when none
  } cases[] = {
      {"T", std::nullopt, std::nullopt, "a"},
      {"T", "NAME", "b", "b"},
      {"T", "NAME", "c", "c"},
      {"T", "K", std::nullopt, "c"},
      {"T", "NAME", "C", std::nullopt},
      {"t", std::nullopt, std::nullopt, std::nullopt},
      {"R", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    xml::NodePtr node = doc.find_first(c.name, c.attribute, c.value);
    if (c.name == "R") {
      // find_first starts from the unnamed top node, so the document element R is a candidate; R
      // has no NAME, so only its presence is checked.
      ASSERT_TRUE(node);  // the document element itself is found
      continue;
    }
    EXPECT_EQ(node ? node->attribute("NAME") : std::nullopt, c.found_name) << c.name;
  }
}

TEST(XmlScan, FindNextAndRewindWalkTheSubtreeBelowTheNode) {
  Document doc =
      Document::parse("<V><F N=\"1\"/><G><F N=\"2\"><F N=\"3\"/></F></G><F N=\"4\" O=\"x\"/></V>");
  xml::NodePtr top = doc.document_element();
  xml::Scan scan(top);
  std::string seen;
  // find sets the name, and next continues the same pre-order walk, so the nested F "3" inside F
  // "2" is reached before F "4".
  for (auto n = scan.find("F"); n; n = scan.next()) seen += *n->attribute("N");
  EXPECT_EQ(seen, "1234");
  EXPECT_EQ(scan.next(), nullptr);
  // rewind keeps the last criteria, so next finds F "1" again.
  scan.rewind();
  EXPECT_EQ(scan.next()->attribute("N"), "1");
  EXPECT_EQ(scan.find("F", "O", "x")->attribute("N"), "4");
  EXPECT_EQ(scan.next(), nullptr);
  // A Scan started on an element skips that element, unlike find_first on the document, which
  // starts above it.
  EXPECT_EQ(xml::Scan(top).find("V"), nullptr);  // the top node itself is not a candidate
  xml::Scan inner(doc.find_first("G"));
  EXPECT_EQ(inner.find("F")->attribute("N"), "2");
  EXPECT_EQ(inner.next()->attribute("N"), "3");
  EXPECT_EQ(inner.next(), nullptr);
}

TEST(XmlNode, AttributesReplaceAndAddBelowMovesNodesBetweenDocuments) {
  Document source = Document::parse("<ERRORINDEX P=\"x\"><ERROR CODE=\"1\"/></ERRORINDEX>");
  Document target("<?xml version='1.0'?>");
  xml::NodePtr update = Node::element("Update", {{"b", "1"}});
  target.root()->add_below(update);
  update->set_attribute("b", "2");
  update->set_attribute("A", "3");
  xml::NodePtr graft = source.document_element();
  update->add_below(graft);
  EXPECT_EQ(source.document_element(), nullptr);
  EXPECT_EQ(graft->parent(), update.get());
  // "A" (0x41) sorts before "b" (0x62), so A is written first; b shows 2 because set_attribute
  // replaced the first value.
  EXPECT_EQ(target.to_text(),
            "<?xml version='1.0'?>\n"
            "<Update A=\"3\" b=\"2\">\n"
            "   <ERRORINDEX P=\"x\">\n"
            "      <ERROR CODE=\"1\"/>\n"
            "   </ERRORINDEX>\n"
            "</Update>\n");
  // Each call would make a node its own descendant: update already holds graft, and the top node
  // holds update.
  EXPECT_THROW(graft->add_below(update), xbase::Error);
  EXPECT_THROW(update->add_below(update), xbase::Error);
  EXPECT_THROW(update->add_below(target.root()), xbase::Error);
}

TEST(XmlDocument, WrittenValuesReadBackUnchanged) {
  const std::string awkward = "a<b>&c\"d'e\tf\ng\rh \xe9\x80";
  Document doc;
  xml::NodePtr e = Node::element("E", {{"V", awkward}});
  e->set_data(awkward);
  doc.root()->add_below(e);
  // to_text writes tab, line feed and carriage return in attribute values as references, and
  // minimal parsing keeps them raw in text, so kDecode gives every byte back.
  Document again = Document::parse(doc.to_text(), Entities::kDecode);
  ASSERT_EQ(again.error(), 0) << doc.to_text();
  EXPECT_EQ(again.document_element()->attribute("V"), awkward);
  EXPECT_EQ(again.document_element()->data(), awkward);
}

TEST(XmlDocument, ForbiddenControlCharactersAreWrittenAsQuestionMarks) {
  Document doc;
  // The literal is split because "\x01b" would read as a single hex escape; the length 5 keeps the
  // embedded NUL.
  doc.root()->add_below(Node::element("E", {{"V", std::string("a\x01"
                                                              "b\0c",
                                                              5)}}));
  EXPECT_EQ(doc.to_text(), "<E V=\"a?b?c\"/>\n");
  EXPECT_EQ(Document::parse(doc.to_text()).error(), 0);
}

TEST(XmlDocument, DeepNestingIsParsedWrittenAndReleasedWithoutRecursion) {
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  {
    // 200000 nested elements are built by the work list in DocumentBuilder; leaving the block also
    // releases doc and copy.
    Document doc = Document::parse(text);
    ASSERT_EQ(doc.error(), 0);
    EXPECT_EQ(doc.find_first("b"), nullptr);
    xml::NodePtr copy = doc.document_element()->clone();
    EXPECT_EQ(copy->children().size(), 1u);
  }
  // The written size grows with the square of the depth (indentation): write a shallower one.
  std::string shallow;
  for (int i = 0; i < 2000; ++i) shallow += "<a>";
  for (int i = 0; i < 2000; ++i) shallow += "</a>";
  Document doc = Document::parse(shallow);
  Document again = Document::parse(doc.to_text());
  EXPECT_EQ(again.error(), 0);
  EXPECT_EQ(again.to_text(), doc.to_text());
}

TEST(XmlNode, NodesOutliveTheirDocumentAndClearEmptiesSubtrees) {
  xml::NodePtr table;
  {
    Document doc = Document::parse("<U><T N=\"1\"><C/></T></U>");
    table = doc.find_first("T");
  }
  ASSERT_TRUE(table);
  // The node survives through its shared pointer; once the document is gone it reports no parent.
  EXPECT_EQ(table->parent(), nullptr);
  EXPECT_EQ(table->attribute("N"), "1");
  xml::NodePtr c = table->children().at(0);
  table->clear();
  EXPECT_TRUE(table->children().empty());
  EXPECT_TRUE(table->attributes().empty());
  EXPECT_EQ(c->parent(), nullptr);
}

}  // namespace

namespace {

TEST(XmlDocument, MixedContentAndBlankTextReadBackUnchanged) {
  xml::Document doc = xml::Document::parse("<A>\n  text<B>  </B>\n  <C/>\n</A>");
  ASSERT_EQ(doc.error(), 0);
  EXPECT_EQ(doc.find_first("B")->data(), "  ");
  // A's text "\n  text" is not blank and is kept, while the blank texts around C are dropped; B's
  // blank "  " is its only child and is kept. When writing, A's text is followed directly by B
  // with no indent, and C returns to one level of indent.
  EXPECT_EQ(doc.to_text(), "<A>\n  text<B>  </B>\n   <C/>\n</A>\n");
  xml::Document again = xml::Document::parse(doc.to_text());
  EXPECT_EQ(again.document_element()->data(), "\n  text");
  EXPECT_EQ(again.to_text(), doc.to_text());
}

}  // namespace
