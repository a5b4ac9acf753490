/*
 * Holds XML trees as shared nodes. Each parent owns its children through shared pointers, and each
 * child points back to its parent with a plain pointer that add_below, unlink, clear and the
 * destructor keep in step. The destructor, clone and clear walk deep trees with explicit work
 * lists, so no method here recurses down the tree.
 */
#include "xml/xml_node.h"

#include <algorithm>
#include <utility>

#include "xbase/error.h"

namespace xml {

NodePtr Node::element(std::string name, Attributes attributes) {
  NodePtr node(new Node(NodeKind::kElement, std::move(name)));
  node->attributes_ = std::move(attributes);
  return node;
}

NodePtr Node::document_node() {
  return NodePtr(new Node(NodeKind::kDocument, std::string()));
}

// Trees may be deep (a damaged or hostile file): children are released with a work list instead
// of recursion, and every released child loses its link to the parent that is going away.
Node::~Node() {
  std::vector<NodePtr> pending = std::move(children_);
  while (!pending.empty()) {
    NodePtr node = std::move(pending.back());
    pending.pop_back();
    node->parent_ = nullptr;
    // Only a child with no other owner has its children moved to the work list, so it is destroyed
    // childless; a child still held elsewhere keeps its whole subtree.
    if (node.use_count() == 1) {
      for (auto& child : node->children_) pending.push_back(std::move(child));
      node->children_.clear();
    }
  }
}

std::optional<std::string> Node::attribute(std::string_view name) const {
  auto it = attributes_.find(name);
  if (it == attributes_.end()) return std::nullopt;
  return it->second;
}

void Node::set_attribute(std::string name, std::string value) {
  attributes_.insert_or_assign(std::move(name), std::move(value));
}

void Node::add_below(const NodePtr& child) {
  if (!child) return;
  if (child->kind_ == NodeKind::kDocument)
    throw xbase::Error("A document node cannot be added below another XML node");
  // Walks from this node up through its parents: for A with child B, calling B->add_below(A) meets
  // A on the second step and throws.
  for (const Node* up = this; up != nullptr; up = up->parent_) {
    if (up == child.get())
      throw xbase::Error("An XML node cannot be added below itself or one of its own children");
  }
  NodePtr keep = child;  // unlinking may drop the last other owner
  keep->unlink();
  keep->parent_ = this;
  children_.push_back(std::move(keep));
}

void Node::unlink() {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const NodePtr& p) { return p.get() == this; });
  // Cleared before the erase, since the erase may destroy this node.
  parent_ = nullptr;
  if (it != siblings.end()) siblings.erase(it);  // may release this node: touch nothing after
}

NodePtr Node::clone() const {
  NodePtr top(new Node(kind_, name_));
  // Each pair is a source node and its copy. Children are appended in order before any of them is
  // descended into, so the copy keeps the source's order.
  std::vector<std::pair<const Node*, Node*>> pending{{this, top.get()}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    to->data_ = from->data_;
    to->attributes_ = from->attributes_;
    to->children_.reserve(from->children_.size());
    for (const auto& child : from->children_) {
      NodePtr copy(new Node(child->kind_, child->name_));
      copy->parent_ = to;
      to->children_.push_back(copy);
      pending.emplace_back(child.get(), copy.get());
    }
  }
  return top;
}

void Node::clear() {
  std::vector<NodePtr> pending = std::move(children_);
  children_.clear();
  attributes_.clear();
  data_.clear();
  while (!pending.empty()) {
    NodePtr node = std::move(pending.back());
    pending.pop_back();
    node->parent_ = nullptr;
    node->attributes_.clear();
    node->data_.clear();
    // Unlike the destructor, every node below is emptied and detached, including nodes still held
    // elsewhere.
    for (auto& child : node->children_) pending.push_back(std::move(child));
    node->children_.clear();
  }
}

NodePtr Node::child(std::string_view name) const {
  for (const auto& c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

}  // namespace xml
