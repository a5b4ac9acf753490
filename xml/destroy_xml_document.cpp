/*
 * Detaches and empties a node together with every sibling after it, found in the parent's child
 * list; a node with no parent is released alone.
 */
#include "xml/destroy_xml_document.h"

#include <algorithm>
#include <vector>

namespace renova {

void DESTROYXMLDOCUMENT(const xml::NodePtr& node) {
  if (!node) return;
  std::vector<xml::NodePtr> released{node};
  if (xml::Node* parent = node->parent()) {
    const auto& siblings = parent->children();
    auto it = std::find(siblings.begin(), siblings.end(), node);
    if (it != siblings.end()) released.assign(it, siblings.end());
  }
  for (const auto& n : released) {
    n->unlink();
    n->clear();
  }
}

}  // namespace renova
