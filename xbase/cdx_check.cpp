/*
 * Walks the directory tree and then each tag's tree under a read lock and collects a text report
 * of structural problems. cdx_check marks the two header pages of the file and of each tag as
 * used, then hands each tree to Checker::tree. Checker::tree descends from the root and records
 * each page it visits by depth. It compares each page's bytes with a fresh encoding, checks that
 * each interior entry equals the last entry of its child, and checks that leaf entries rise across
 * the tree. When the descent is done, it checks the sibling links level by level. The set of used
 * pages is shared by all trees, so a page reached twice, from one tree or two, is reported.
 */
#include "xbase/cdx_check.h"

#include <map>
#include <set>
#include <vector>

#include "xbase/cdx_index_impl.h"
#include "xbase/cdx_key.h"
#include "xbase/error.h"

namespace xbase {

namespace {

using cdx::kNoPage;
using cdx::Node;
using Impl = CdxIndex::Impl;

class Checker {
 public:
  explicit Checker(Impl& m) : m_(m) {}

  // Resets only the per-tree state and keeps pages_ and problems_, so page reuse across trees and
  // the 20-line cap span the whole check. A thrown Error, such as an undecodable page, becomes one
  // problem line, and chains() is then skipped for this tree.
  void tree(const Impl::Tag& tag, const std::string& name) {
    name_ = name;
    levels_.clear();
    has_last_ = false;
    leaf_depth_ = -1;
    try {
      node(tag, tag.root, 0, true);
      chains();
    } catch (const Error& e) {
      problem(e.description);
    }
  }

  void page(std::uint32_t offset, const std::string& what) {
    if (!pages_.insert(offset).second) problem(what + ": page " + hex(offset) + " used twice");
  }

  std::string report() const { return report_; }

 private:
  static std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
  }

  // Every problem is counted, but only the first 20 are written, each prefixed with the tree's
  // name.
  void problem(const std::string& text) {
    if (++problems_ <= 20) report_ += name_ + ": " + text + "\n";
  }

  // Answers the last (key, recno) of the subtree.
  std::pair<std::string, std::uint32_t> node(const Impl::Tag& tag, std::uint32_t offset, int depth,
                                             bool is_root) {
    // page() already reports a page reached twice; this limit stops a cycle of child pointers from
    // recursing forever, and tree() catches the Error it throws.
    if (depth > 32) throw Error("tree too deep");
    page(offset, name_);
    auto n = m_.load(tag, offset);
    if (n->root != is_root) problem("page " + hex(offset) + ": wrong root flag");
    if (static_cast<int>(levels_.size()) <= depth) levels_.resize(depth + 1);
    levels_[depth].push_back(n);
    if (n->leaf) {
      if (leaf_depth_ < 0) leaf_depth_ = depth;
      if (leaf_depth_ != depth) problem("page " + hex(offset) + ": leaves at different depths");
      leaf(tag, *n);
      return n->count() ? std::pair(std::string(n->last_key()), n->recs.back())
                        : std::pair(std::string(), 0u);
    }
    const int cap = cdx::interior_capacity(n->key_length);
    if (n->count() < 1 || n->count() > cap) {
      problem("page " + hex(offset) + ": " + std::to_string(n->count()) + " entries");
      return {std::string(), 0u};
    }
    // Only the header and the used entries are compared, at key_length + 8 bytes each: with
    // key_length 10 and 3 entries, used is kInteriorHeader + 54, and bytes beyond that may hold
    // anything.
    std::string raw = m_.read_block(offset, cdx::kPageSize), mine;
    cdx::encode_interior(*n, mine);
    std::size_t used = cdx::kInteriorHeader + n->count() * (n->key_length + 8);
    if (raw.compare(0, used, mine, 0, used) != 0)
      problem("page " + hex(offset) + ": not in canonical form");
    for (int i = 0; i < n->count(); ++i) {
      auto last = node(tag, n->children[i], depth + 1, false);
      if (last.first != n->key(i) || last.second != n->recs[i])
        problem("page " + hex(offset) + ": entry " + std::to_string(i) +
                " is not the last key of its child");
    }
    return {std::string(n->last_key()), n->recs.back()};
  }

  void leaf(const Impl::Tag& tag, const Node& n) {
    std::string raw = m_.read_block(n.offset, cdx::kPageSize), mine;
    if (!cdx::encode_leaf(n, n.fill, mine))
      problem("page " + hex(n.offset) + ": keys overflow the page");
    else if (raw != mine)
      problem("page " + hex(n.offset) + ": leaf bytes not canonical (free space, widths or gap)");
    const std::uint32_t mask = cdx::leaf_rec_mask(n.key_length, n.entry_bytes);
    for (int i = 0; i < n.count(); ++i) {
      if (n.recs[i] > mask || n.recs[i] == 0)
        problem("page " + hex(n.offset) + ": record number out of range");
      if (has_last_) {
        int c = cdx_compare(tag.info, last_key_, n.key(i));
        // Unique tags need strictly rising keys; other tags allow equal keys only with rising
        // record numbers. last_key_ carries on from the previous leaf, so the order is checked
        // across the whole tree.
        bool ordered = tag.info.unique ? c < 0 : (c < 0 || (c == 0 && last_rec_ < n.recs[i]));
        if (!ordered) problem("page " + hex(n.offset) + ": keys out of order");
      }
      has_last_ = true;
      last_key_.assign(n.key(i));
      last_rec_ = n.recs[i];
    }
  }

  // Children are visited in slot order, so each level lists its pages left to right. Each page
  // must link to its neighbours in that list, and the ends must hold kNoPage.
  void chains() {
    for (std::size_t level = 0; level < levels_.size(); ++level) {
      const auto& nodes = levels_[level];
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::uint32_t left = i ? nodes[i - 1]->offset : kNoPage;
        std::uint32_t right = i + 1 < nodes.size() ? nodes[i + 1]->offset : kNoPage;
        if (nodes[i]->left != left || nodes[i]->right != right)
          problem("page " + hex(nodes[i]->offset) + ": sibling links broken on level " +
                  std::to_string(level));
      }
    }
  }

  Impl& m_;
  std::string name_;
  std::string report_;
  int problems_ = 0;
  std::set<std::uint32_t> pages_;
  std::vector<std::vector<std::shared_ptr<Node>>> levels_;
  int leaf_depth_ = -1;
  bool has_last_ = false;
  std::string last_key_;
  std::uint32_t last_rec_ = 0;
};

}  // namespace

std::string cdx_check(CdxIndex& index) {
  Impl& m = index.impl();
  CdxReadLock lock(m);
  Checker check(m);
  check.page(0, "header");
  check.page(cdx::kPageSize, "header");
  check.tree(m.directory, "directory");
  for (const Impl::Tag& tag : m.tags) {
    check.page(tag.header, tag.info.name);
    check.page(tag.header + cdx::kPageSize, tag.info.name);
    check.tree(tag, tag.info.name);
  }
  return check.report();
}

}  // namespace xbase
