/*
 * Builds a tag's B+tree bottom-up from keys added in sorted order, keeping one open node per level
 * in levels_. add appends to the open leaf; when the next entry would overflow the page, it closes
 * the leaf, pushes its last key up to the parent level and writes the page. push_up does the same
 * for interior levels at capacity and adds a level when none exists yet. finish closes each level
 * from the leaves upward and marks the single node left at the top as root.
 */
#include "xbase/cdx_builder.h"

#include "xbase/error.h"

namespace xbase::cdx {

// The first leaf's page is allocated here, before any other; entry_bytes_ depends on record_count.
BulkBuilder::BulkBuilder(int key_length, char fill, std::uint32_t record_count, PageSink& sink)
    : key_length_(key_length),
      fill_(fill),
      entry_bytes_(leaf_entry_bytes(key_length, record_count)),
      capacity_(interior_capacity(key_length)),
      sink_(sink) {
  Node leaf;
  leaf.key_length = key_length;
  leaf.fill = fill;
  leaf.entry_bytes = entry_bytes_;
  leaf.offset = sink_.allocate();
  levels_.push_back(std::move(leaf));
}

void BulkBuilder::write(const Node& node) {
  if (node.leaf) {
    if (!encode_leaf(node, fill_, page_)) throw Error("index page overflow in bulk build");
  } else {
    encode_interior(node, page_);
  }
  sink_.write(node.offset, page_);
}

void BulkBuilder::add(std::string_view key, std::uint32_t recno) {
  int frag =
      fragment_size(key, levels_[0].count() ? levels_[0].last_key() : std::string_view(), fill_);
  // A leaf is closed only when it already holds a key, so one key always fits. The new leaf's
  // first key is measured against no previous key, because fragment_size depends on the key before
  // it.
  if (levels_[0].count() > 0 && leaf_used_ + frag + entry_bytes_ > kLeafPayload) {
    // The new page is taken before the parent entry is pushed: that fixes the allocation order.
    std::uint32_t next = sink_.allocate();
    // Siblings are linked both ways: the closed leaf gets its right link before being written, and
    // the new leaf gets its left link.
    levels_[0].right = next;
    Node closed = std::move(levels_[0]);
    // The leaf is moved out of levels_ before push_up, which may grow the vector and would
    // invalidate a reference. The parent entry carries the leaf's last key, its last record and
    // its page offset.
    push_up(1, closed.last_key(), closed.recs.back(), closed.offset);
    write(closed);
    Node& leaf = levels_[0];
    leaf = Node();
    leaf.key_length = key_length_;
    leaf.fill = fill_;
    leaf.entry_bytes = entry_bytes_;
    leaf.offset = next;
    leaf.left = closed.offset;
    leaf_used_ = 0;
    frag = fragment_size(key, std::string_view(), fill_);
  }
  levels_[0].insert(levels_[0].count(), key, recno);
  leaf_used_ += frag + entry_bytes_;
}

void BulkBuilder::push_up(std::size_t level, std::string_view key, std::uint32_t recno,
                          std::uint32_t child) {
  if (level == levels_.size()) {
    Node node;
    node.leaf = false;
    node.key_length = key_length_;
    node.offset = sink_.allocate();
    levels_.push_back(std::move(node));
  }
  // An interior node is closed when it holds capacity_ entries, and its last entry is pushed up
  // the same way a leaf's is.
  if (levels_[level].count() == capacity_) {
    std::uint32_t next = sink_.allocate();
    levels_[level].right = next;
    Node full = std::move(levels_[level]);
    push_up(level + 1, full.last_key(), full.recs.back(), full.offset);
    write(full);
    Node& node = levels_[level];
    node = Node();
    node.leaf = false;
    node.key_length = key_length_;
    node.offset = next;
    node.left = full.offset;
  }
  levels_[level].insert(levels_[level].count(), key, recno, child);
}

std::uint32_t BulkBuilder::finish() {
  if (levels_[0].count() == 0) levels_[0].entry_bytes = 3;  // an empty tree keeps the initial size
  // Each level below the top is pushed into its parent before it is written, which can fill that
  // parent and add a level, so the loop checks levels_.size() again on every pass.
  for (std::size_t level = 0;; ++level) {
    if (level + 1 < levels_.size()) {
      Node done = std::move(levels_[level]);
      push_up(level + 1, done.last_key(), done.recs.back(), done.offset);
      write(done);
    } else {
      levels_[level].root = true;
      write(levels_[level]);
      return levels_[level].offset;
    }
  }
}

}  // namespace xbase::cdx
