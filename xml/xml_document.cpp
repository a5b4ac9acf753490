#include "xml/xml_document.h"

#include <pugixml.hpp>

#include <utility>
#include <vector>

#include "xml/xml_scan.h"

namespace xml {

// Builds our nodes from a pugixml tree without recursion (documents may nest deeply).
class DocumentBuilder {
 public:
  static void build(const pugi::xml_node& from, Node& to) {
    std::vector<std::pair<pugi::xml_node, Node*>> pending{{from, &to}};
    while (!pending.empty()) {
      auto [source, target] = pending.back();
      pending.pop_back();
      for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute())
        target->attributes_.emplace(a.name(), a.value());  // a repeated name keeps the first
      for (pugi::xml_node c = source.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
          case pugi::node_pcdata:
          case pugi::node_cdata:
            target->data_ += c.value();
            break;
          case pugi::node_element: {
            NodePtr child(new Node(NodeKind::kElement, c.name()));
            child->parent_ = target;
            target->children_.push_back(child);
            pending.emplace_back(c, child.get());
            break;
          }
          default:
            break;
        }
      }
    }
  }
};

Document::Document(std::string declaration)
    : declaration_(std::move(declaration)), root_(Node::document_node()) {}

Document Document::parse(std::string_view text, Entities entities) {
  Document doc;
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Minimal parsing keeps the bytes of text and attribute values (no end-of-line or blank
  // normalisation); the buffer is declared UTF-8 so that pugixml passes Windows-1252 bytes through
  // untouched instead of converting them.
  // Blank text is kept where it is an element's whole content, not between elements.
  unsigned options = pugi::parse_cdata | pugi::parse_ws_pcdata_single;
  if (entities == Entities::kDecode) options |= pugi::parse_escapes;
  pugi::xml_document parsed;
  pugi::xml_parse_result result =
      parsed.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result) {
    doc.error_ = static_cast<int>(result.status);
    doc.error_text_ = result.description();
    doc.error_offset_ = static_cast<std::size_t>(result.offset);
    return doc;  // a damaged document gives nothing rather than part of its content
  }
  DocumentBuilder::build(parsed, *doc.root_);
  doc.root_->set_data(std::string());  // text outside the document element is not content
  return doc;
}

NodePtr Document::document_element() const {
  for (const auto& child : root_->children())
    if (child->kind() == NodeKind::kElement) return child;
  return nullptr;
}

NodePtr Document::find_first(std::string_view name, std::optional<std::string_view> attribute,
                             std::optional<std::string_view> value) const {
  Scan scan(root_);
  return scan.find(name, attribute, value);
}

bool matches(const Node& node, std::string_view name, std::optional<std::string_view> attribute,
             std::optional<std::string_view> value) {
  if (node.kind() != NodeKind::kElement || node.name() != name) return false;
  if (!attribute) return true;
  auto it = node.attributes().find(*attribute);
  if (it == node.attributes().end()) return false;
  return !value || it->second == *value;
}

namespace {

// Characters that XML 1.0 does not allow at all become "?": the file must stay well-formed, and no
// reference can stand for them.
bool forbidden(unsigned char c) {
  return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Markup characters become references. In attribute values quotes do too, and so do tabs and line
// ends, so that a reader's normalisation of attribute values gives them back unchanged.
void append_escaped(std::string& out, std::string_view text, bool attribute) {
  for (char ch : text) {
    const char* reference = nullptr;
    switch (ch) {
      case '&':
        reference = "&amp;";
        break;
      case '<':
        reference = "&lt;";
        break;
      case '>':
        reference = "&gt;";
        break;
      case '"':
        if (attribute) reference = "&quot;";
        break;
      case '\t':
        if (attribute) reference = "&#9;";
        break;
      case '\n':
        if (attribute) reference = "&#10;";
        break;
      case '\r':
        if (attribute) reference = "&#13;";
        break;
      default:
        break;
    }
    if (reference)
      out += reference;
    else
      out += forbidden(static_cast<unsigned char>(ch)) ? '?' : ch;
  }
}

void append_open_tag(std::string& out, const Node& node, std::size_t depth) {
  out.append(depth * 3, ' ');
  out += '<';
  out += node.name();
  for (const auto& [name, value] : node.attributes()) {
    out += ' ';
    out += name;
    out += "=\"";
    append_escaped(out, value, /*attribute=*/true);
    out += '"';
  }
}

}  // namespace

std::string Document::to_text() const {
  std::string out;
  if (!declaration_.empty()) {
    out += declaration_;
    out += '\n';
  }
  // Each level: the element and its state: 0 before its opening tag, k + 1 when child k is next.
  std::vector<std::pair<const Node*, std::size_t>> open;
  // Text of an element that also has children is followed directly by the first child's tag: a
  // line break there would become part of the text when the file is read again.
  bool inline_next = false;
  for (const auto& top : root_->children()) {
    if (top->kind() != NodeKind::kElement) continue;
    open.emplace_back(top.get(), 0);
    while (!open.empty()) {
      auto& [node, index] = open.back();
      std::size_t depth = open.size() - 1;
      if (index == 0) {
        append_open_tag(out, *node, inline_next ? 0 : depth);
        inline_next = false;
        if (node->children().empty()) {
          if (node->data().empty()) {
            out += "/>\n";
          } else {
            out += '>';
            append_escaped(out, node->data(), /*attribute=*/false);
            out += "</" + node->name() + ">\n";
          }
          open.pop_back();
          continue;
        }
        out += '>';
        append_escaped(out, node->data(), /*attribute=*/false);
        if (node->data().empty())
          out += '\n';
        else
          inline_next = true;
        index = 1;
      }
      if (index - 1 < node->children().size()) {
        const Node* child = node->children()[index - 1].get();
        ++index;
        if (child->kind() == NodeKind::kElement) open.emplace_back(child, 0);
        continue;
      }
      out.append(depth * 3, ' ');
      out += "</" + node->name() + ">\n";
      open.pop_back();
    }
  }
  return out;
}

}  // namespace xml
