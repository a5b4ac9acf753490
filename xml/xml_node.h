// An XML element held in memory, standing in for the runtime's node class (TXmlNode): name, text
// (cData), attributes kept in ascending byte order of their names, and children in order. Nodes are
// shared, so a node handed to a caller stays valid after its document is gone; it does not parse
// or write (xml_document.h does).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xml {

class Node;
using NodePtr = std::shared_ptr<Node>;

// Attributes by name in ascending byte order (std::string compares its bytes as unsigned), the
// order in which they are written.
using Attributes = std::map<std::string, std::string, std::less<>>;

enum class NodeKind { kDocument, kElement };

class Node {
 public:
  // A new element that belongs to no tree yet.
  static NodePtr element(std::string name, Attributes attributes = {});
  // The unnamed top node of a document (Document::root).
  static NodePtr document_node();

  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  const std::string& data() const { return data_; }
  void set_data(std::string data) { data_ = std::move(data); }

  // The attribute's value, or nothing when the node has no attribute of that name (exact,
  // case-sensitive).
  std::optional<std::string> attribute(std::string_view name) const;
  // Sets the attribute, replacing the value of an existing one.
  void set_attribute(std::string name, std::string value);
  const Attributes& attributes() const { return attributes_; }

  // Appends the child as the last child. A child that is in a tree (of this document or another)
  // is taken out of it first. Throws xbase::Error for a document node or for the node itself or one
  // of its ancestors, which would make the tree a loop.
  void add_below(const NodePtr& child);
  // Takes the node out of its parent's children; the node and its subtree stay usable.
  void unlink();
  // A deep copy of the node and its subtree, in no tree.
  NodePtr clone() const;
  // Drops the children and attributes (and the text) of the node and of every node below it.
  void clear();

  Node* parent() const { return parent_; }
  const std::vector<NodePtr>& children() const { return children_; }
  // The first child element of that name, or null.
  NodePtr child(std::string_view name) const;

 private:
  explicit Node(NodeKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  friend class DocumentBuilder;

  NodeKind kind_;
  std::string name_;
  std::string data_;
  Attributes attributes_;
  std::vector<NodePtr> children_;
  Node* parent_ = nullptr;  // not owning: a parent owns its children
};

}  // namespace xml
