// Iterator over the elements below a node in document order, standing in for the runtime's
// subtree iterator (TXmlIteratorScan): Find gives the first match, Next the following one, Rewind
// starts again. The node itself is not a candidate, only what lies below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/xml_node.h"

namespace xml {

class Scan {
 public:
  explicit Scan(NodePtr top);

  // The first element below the top node with that name (and attribute, and value), or null.
  NodePtr find(std::string_view name, std::optional<std::string_view> attribute = std::nullopt,
               std::optional<std::string_view> value = std::nullopt);
  // The next element after the last one given that matches the criteria of the last find; null at
  // the end (and for every later call).
  NodePtr next();
  // Starts again from the top node, keeping the criteria.
  void rewind();

 private:
  NodePtr advance();  // next element below the top node in document order

  NodePtr top_;
  // Path from the top node to the current node: each level holds a node and the index of the child
  // visited next; shared pointers keep the path alive if the tree changes meanwhile.
  std::vector<std::pair<NodePtr, std::size_t>> path_;
  bool started_ = false;
  std::string name_;
  std::optional<std::string> attribute_;
  std::optional<std::string> value_;
};

}  // namespace xml
