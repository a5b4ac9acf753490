/*
 * Walks the elements below a top node in pre-order through an explicit path stack. find stores the
 * criteria and rewinds, and next advances until matches accepts a node. The path persists between
 * calls, so each next resumes where the last one stopped.
 */
#include "xml/xml_scan.h"

#include "xml/xml_document.h"

namespace xml {

Scan::Scan(NodePtr top) : top_(std::move(top)) {}

NodePtr Scan::find(std::string_view name, std::optional<std::string_view> attribute,
                   std::optional<std::string_view> value) {
  name_ = std::string(name);
  attribute_ = attribute ? std::optional<std::string>(std::string(*attribute)) : std::nullopt;
  value_ = value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
  rewind();
  return next();
}

NodePtr Scan::next() {
  for (NodePtr node = advance(); node; node = advance()) {
    if (matches(*node, name_, attribute_, value_)) return node;
  }
  return nullptr;
}

void Scan::rewind() {
  path_.clear();
  started_ = false;
}

NodePtr Scan::advance() {
  if (!started_) {
    started_ = true;
    if (top_) path_.emplace_back(top_, 0);
  }
  while (!path_.empty()) {
    const NodePtr& node = path_.back().first;
    std::size_t index = path_.back().second;
    // For a top node R with children A (which holds B) and C, successive calls give A, B, C, then
    // null.
    if (index < node->children().size()) {
      NodePtr child = node->children()[index];
      path_.back().second = index + 1;
      path_.emplace_back(child, 0);
      if (child->kind() == NodeKind::kElement) return child;
    } else {
      path_.pop_back();
    }
  }
  return nullptr;
}

}  // namespace xml
