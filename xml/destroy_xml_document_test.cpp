/*
 * Releases B from a root with four children and checks that only A remains. It also checks that B,
 * its child Y and the later sibling D lose their parent, attributes and children.
 */
#include "xml/destroy_xml_document.h"

#include <gtest/gtest.h>

#include "xml/xml_document.h"

namespace {

TEST(DestroyXmlDocument, ReleasesTheNodeItsSubtreeAndFollowingSiblings) {
  xml::Document doc =
      xml::Document::parse("<R><A N=\"1\"><X/></A><B N=\"2\"><Y/></B><C N=\"3\"/><D N=\"4\"/></R>");
  xml::NodePtr root = doc.document_element();
  xml::NodePtr b = doc.find_first("B");
  xml::NodePtr y = doc.find_first("Y");
  xml::NodePtr d = doc.find_first("D");
  renova::DESTROYXMLDOCUMENT(b);
  ASSERT_EQ(root->children().size(), 1u);
  EXPECT_EQ(root->children()[0]->name(), "A");
  EXPECT_EQ(doc.to_text(), "<R>\n   <A N=\"1\">\n      <X/>\n   </A>\n</R>\n");
  for (const auto& n : {b, y, d}) {
    EXPECT_EQ(n->parent(), nullptr);
    EXPECT_TRUE(n->attributes().empty());
    EXPECT_TRUE(n->children().empty());
  }
  renova::DESTROYXMLDOCUMENT(nullptr);
  // Releasing doc.root() is expected to leave no document element and empty text.
  renova::DESTROYXMLDOCUMENT(doc.root());  // the whole document
  EXPECT_EQ(doc.document_element(), nullptr);
  EXPECT_EQ(doc.to_text(), "");
}

}  // namespace
