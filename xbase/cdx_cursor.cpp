// Ordered walks and seeks over one tag. Positions are kept as (leaf page, slot) plus the entry
// itself, so that a cursor finds its place again by key when the tree has changed under it.
#include "xbase/cdx_index.h"
#include "xbase/cdx_index_impl.h"
#include "xbase/cdx_key.h"

namespace xbase {

using cdx::kNoPage;
using cdx::Node;

struct CdxCursor::Ops {
  using Impl = CdxIndex::Impl;
  // A place in the tree; leaf == nullptr: off either end.
  struct Pos {
    std::shared_ptr<Node> leaf;
    int slot = 0;
  };

  CdxCursor& c;
  Impl& m;
  const Impl::Tag& tag;

  explicit Ops(CdxCursor& cursor)
      : c(cursor), m(cursor.index_->impl()), tag(m.tag_at(cursor.tag_)) {}

  bool forward() const { return !tag.info.descending; }

  std::uint64_t step_limit() const {
    long long size = m.file->size();
    return size > 0 ? static_cast<std::uint64_t>(size) / cdx::kPageSize : 0;
  }

  // Leaves crossed must continue the key order; a damaged sibling chain that loops back fails
  // this test instead of walking forever.
  void check_order(const Node& from, int from_slot, const Node& to, int to_slot) {
    if (m.compare_entry(tag, from.key(from_slot), from.recs[from_slot], to.key(to_slot),
                        to.recs[to_slot]) >= 0)
      cdx::corrupt(m.file_name, "leaf chain of " + tag.info.name + " out of order");
  }

  void settle_forward(Pos& p) {
    std::shared_ptr<Node> seen;  // the last leaf with entries passed
    if (p.leaf && p.leaf->count() > 0) seen = p.leaf;
    for (std::uint64_t steps = 0; p.leaf && p.slot >= p.leaf->count(); ++steps) {
      if (p.leaf->right == kNoPage) {
        p.leaf = nullptr;
        return;
      }
      if (steps > step_limit())
        cdx::corrupt(m.file_name, "leaf chain of " + tag.info.name + " loops");
      p.leaf = m.load(tag, p.leaf->right);
      p.slot = 0;
      if (!p.leaf->leaf)
        cdx::corrupt(m.file_name, "leaf chain of " + tag.info.name + " is damaged");
      if (p.leaf->count() > 0) {
        if (seen) check_order(*seen, seen->count() - 1, *p.leaf, 0);
        seen = p.leaf;
      }
    }
  }

  void settle_backward(Pos& p) {
    std::shared_ptr<Node> seen;
    if (p.leaf && p.leaf->count() > 0) seen = p.leaf;
    for (std::uint64_t steps = 0; p.leaf && p.slot < 0; ++steps) {
      if (p.leaf->left == kNoPage) {
        p.leaf = nullptr;
        return;
      }
      if (steps > step_limit())
        cdx::corrupt(m.file_name, "leaf chain of " + tag.info.name + " loops");
      p.leaf = m.load(tag, p.leaf->left);
      p.slot = p.leaf->count() - 1;
      if (!p.leaf->leaf)
        cdx::corrupt(m.file_name, "leaf chain of " + tag.info.name + " is damaged");
      if (p.leaf->count() > 0) {
        if (seen) check_order(*p.leaf, p.leaf->count() - 1, *seen, 0);
        seen = p.leaf;
      }
    }
  }

  // First entry not before the position sought, or off the end.
  Pos locate(const Impl::Before& before) {
    Impl::Path path = m.descend(tag, before);
    Pos p{path.back().node, path.back().slot};
    settle_forward(p);
    return p;
  }

  Pos tree_first() {
    return locate([](std::string_view, std::uint32_t) { return false; });
  }

  Pos tree_last() {
    Impl::Path path = m.descend(tag, [](std::string_view, std::uint32_t) { return true; });
    Pos p{path.back().node, path.back().node->count() - 1};
    settle_backward(p);
    return p;
  }

  // The entry before p in tree order (the last entry when p is off the end).
  Pos before_of(Pos p) {
    if (!p.leaf) return tree_last();
    --p.slot;
    settle_backward(p);
    return p;
  }

  Pos after_of(Pos p) {
    ++p.slot;
    settle_forward(p);
    return p;
  }

  bool place(const Pos& p) {
    if (!p.leaf) {
      c.eof_ = true;
      c.key_.clear();
      c.recno_ = 0;
      c.generation_ = m.generation;
      return false;
    }
    c.eof_ = false;
    c.bof_ = false;
    c.leaf_ = p.leaf->offset;
    c.slot_ = p.slot;
    c.key_.assign(p.leaf->key(p.slot));
    c.recno_ = p.leaf->recs[p.slot];
    c.generation_ = m.generation;
    return true;
  }

  // The cursor's entry in the tree as it is now; exact is false when the entry has gone, and the
  // position is then the entry that followed it.
  Pos current(bool& exact) {
    if (c.generation_ == m.generation) {
      Pos p{m.load(tag, c.leaf_), c.slot_};
      if (p.slot < p.leaf->count()) {
        exact = true;
        return p;
      }
    }
    Pos p = locate([&](std::string_view k, std::uint32_t r) {
      return m.compare_entry(tag, k, r, c.key_, c.recno_) < 0;
    });
    exact = p.leaf &&
            m.compare_entry(tag, p.leaf->key(p.slot), p.leaf->recs[p.slot], c.key_, c.recno_) == 0;
    return p;
  }

  int prefix(const Pos& p, std::string_view key) const {
    return cdx_compare_prefix(tag.info, p.leaf->key(p.slot), key);
  }
};

CdxCursor::CdxCursor(CdxIndex& index, int tag) : index_(&index), tag_(tag) {
  index.impl().tag_at(tag);  // refuses a tag that does not exist
}

bool CdxCursor::first() {
  CdxReadLock lock(index_->impl());
  Ops ops(*this);
  return ops.place(ops.forward() ? ops.tree_first() : ops.tree_last());
}

bool CdxCursor::last() {
  CdxReadLock lock(index_->impl());
  Ops ops(*this);
  return ops.place(ops.forward() ? ops.tree_last() : ops.tree_first());
}

bool CdxCursor::next() {
  if (eof_) return false;
  CdxReadLock lock(index_->impl());
  Ops ops(*this);
  bool exact = false;
  Ops::Pos p = ops.current(exact);
  if (ops.forward()) return ops.place(exact ? ops.after_of(p) : p);
  return ops.place(ops.before_of(p));
}

bool CdxCursor::prev() {
  if (eof_) return last();
  CdxReadLock lock(index_->impl());
  Ops ops(*this);
  bool exact = false;
  Ops::Pos p = ops.current(exact);
  Ops::Pos q = ops.forward() ? ops.before_of(p) : (exact ? ops.after_of(p) : p);
  if (q.leaf) return ops.place(q);
  // Before the first entry: stay on it, flagged.
  ops.place(ops.forward() ? ops.tree_first() : ops.tree_last());
  bof_ = true;
  return false;
}

bool CdxCursor::seek(std::string_view key, bool find_last) {
  CdxReadLock lock(index_->impl());
  Ops ops(*this);
  const std::string k = ops.m.seek_key(ops.tag, key);
  auto at_least = [&] {
    return ops.locate([&](std::string_view e, std::uint32_t) {
      return cdx_compare_prefix(ops.tag.info, e, k) < 0;
    });
  };
  auto beyond = [&] {
    return ops.locate([&](std::string_view e, std::uint32_t) {
      return cdx_compare_prefix(ops.tag.info, e, k) <= 0;
    });
  };
  if (ops.forward()) {
    if (!find_last) {
      Ops::Pos p = at_least();
      return ops.place(p) && ops.prefix(p, k) == 0;
    }
    Ops::Pos g = beyond();
    Ops::Pos b = ops.before_of(g);
    if (b.leaf && ops.prefix(b, k) == 0) return ops.place(b);
    ops.place(g);
    return false;
  }
  // Descending: tag order is the tree read backwards.
  if (!find_last) {
    Ops::Pos b = ops.before_of(beyond());
    return ops.place(b) && ops.prefix(b, k) == 0;
  }
  Ops::Pos p = at_least();
  if (p.leaf && ops.prefix(p, k) == 0) return ops.place(p);
  ops.place(ops.before_of(p));
  return false;
}

bool CdxCursor::find(std::string_view key, std::uint32_t recno) {
  CdxReadLock lock(index_->impl());
  Ops ops(*this);
  const std::string k = ops.m.stored_key(ops.tag, key);
  Ops::Pos p = ops.locate([&](std::string_view e, std::uint32_t r) {
    return ops.m.compare_entry(ops.tag, e, r, k, recno) < 0;
  });
  bool exact = p.leaf && ops.m.compare_entry(ops.tag, p.leaf->key(p.slot), p.leaf->recs[p.slot], k,
                                             recno) == 0;
  if (exact || ops.forward()) {
    ops.place(p);
  } else {
    ops.place(ops.before_of(p));
  }
  return exact;
}

}  // namespace xbase
