// B+tree maintenance of one tag: descent by (key, record number), key insertion and removal, and
// the rebalancing of neighbouring pages that the runtime does after each change.
#include <algorithm>

#include "xbase/cdx_index_impl.h"
#include "xbase/cdx_key.h"

namespace xbase {

using cdx::kLeafPayload;
using cdx::kNoPage;
using cdx::Node;
using NodePtr = std::shared_ptr<Node>;

namespace {

// Bounds the depth of a descent and the length of a leaf chain. A page cycle in a damaged file
// then ends in a corruption error instead of an endless loop.
constexpr int kMaxDepth = 32;

// A negative result means the leaf's keys no longer fit in one page.
int leaf_free(const Node& node) {
  return kLeafPayload - cdx::leaf_used(node, node.fill, node.entry_bytes);
}

}  // namespace

// At each level, the binary search finds the first entry that is not before the target. An
// interior entry holds its child's last key, so that child is the first one that can hold the
// target. If the target lies past every entry, the last child is taken, so additions at the end go
// to the rightmost leaf. The path lists each node with its chosen slot, root first. The leaf comes
// last, together with the position where the target belongs.
CdxIndex::Impl::Path CdxIndex::Impl::descend(const Tag& tag, const Before& before) {
  Path path;
  NodePtr node = load(tag, tag.root);
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) cdx::corrupt(file_name, "tree of " + tag.info.name + " loops");
    int lo = 0, hi = node->count();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (before(node->key(mid), node->recs[mid]))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (node->leaf) {
      path.push_back({node, lo});
      return path;
    }
    if (node->count() == 0) cdx::corrupt(file_name, "empty interior page");
    int slot = lo < node->count() ? lo : node->count() - 1;
    path.push_back({node, slot});
    node = load(tag, node->children[slot]);
  }
}

void CdxIndex::Impl::walk_leaves(const Tag& tag, const std::function<bool(const Node&)>& visit) {
  NodePtr node = load(tag, tag.root);
  for (int depth = 0; !node->leaf; ++depth) {
    if (depth > kMaxDepth || node->count() == 0)
      cdx::corrupt(file_name, "tree of " + tag.info.name + " is damaged");
    node = load(tag, node->children[0]);
  }
  const long long size = file->size();
  // The chain can hold no more leaves than the file has 512-byte pages. For an 8192-byte file,
  // more than 16 steps means a loop.
  const std::uint64_t limit = (size > 0 ? static_cast<std::uint64_t>(size) : 0) / cdx::kPageSize;
  for (std::uint64_t steps = 0;; ++steps) {
    if (!node->leaf || steps > limit)
      cdx::corrupt(file_name, "leaf chain of " + tag.info.name + " is damaged");
    // visit returns false to stop the walk early.
    if (!visit(*node) || node->right == kNoPage) return;
    node = load(tag, node->right);
  }
}

// Compares keys only and ignores record numbers, so the descent lands on the first entry whose key
// is equal to or after the given key. When that position is past the end of the leaf, the
// following leaves are searched.
bool CdxIndex::Impl::contains_key(const Tag& tag, std::string_view key) {
  Path path = descend(
      tag, [&](std::string_view k, std::uint32_t) { return cdx_compare(tag.info, k, key) < 0; });
  NodePtr leaf = path.back().node;
  int pos = path.back().slot;
  for (int steps = 0; pos >= leaf->count(); ++steps) {
    if (leaf->right == kNoPage || steps > kMaxDepth) return false;
    leaf = load(tag, leaf->right);
    pos = 0;
  }
  return cdx_compare(tag.info, leaf->key(pos), key) == 0;
}

bool CdxIndex::Impl::insert(Tag& tag, std::string_view key, std::uint32_t recno) {
  // A unique tag refuses a key already present under any record number.
  if (tag.info.unique && contains_key(tag, key)) return false;
  Path path = descend(tag, [&](std::string_view k, std::uint32_t r) {
    return compare_entry(tag, k, r, key, recno) < 0;
  });
  NodePtr leaf = path.back().node;
  int pos = path.back().slot;
  // The same key with the same record number is refused, which keeps (key, record) pairs distinct.
  if (pos < leaf->count() && compare_entry(tag, leaf->key(pos), leaf->recs[pos], key, recno) == 0)
    return false;
  leaf->insert(pos, key, recno);
  while (recno > cdx::leaf_rec_mask(leaf->key_length, leaf->entry_bytes)) ++leaf->entry_bytes;
  touch(leaf);
  fix(tag, path);
  return true;
}

bool CdxIndex::Impl::erase(Tag& tag, std::string_view key, std::uint32_t recno) {
  Path path = descend(tag, [&](std::string_view k, std::uint32_t r) {
    return compare_entry(tag, k, r, key, recno) < 0;
  });
  NodePtr leaf = path.back().node;
  int pos = path.back().slot;
  if (pos >= leaf->count() || compare_entry(tag, leaf->key(pos), leaf->recs[pos], key, recno) != 0)
    return false;
  leaf->erase(pos);
  touch(leaf);
  fix(tag, path);
  return true;
}

// Walks from the changed leaf to the root: each parent either rebalances the window around the
// changed child or just takes the child's new last key.
void CdxIndex::Impl::fix(Tag& tag, Path& path) {
  // Goes from the leaf's parent up to the root. After a rebalance the parent's entries are already
  // rewritten, and the next round checks that parent against its own parent.
  for (std::size_t depth = path.size() - 1; depth > 0; --depth) {
    NodePtr x = path[depth].node;
    NodePtr parent = path[depth - 1].node;
    int slot = path[depth - 1].slot;
    if (x->leaf ? leaf_needs_balance(tag, *parent, slot)
                : interior_needs_balance(tag, *parent, slot)) {
      if (x->leaf)
        balance_leaves(tag, parent, slot);
      else
        balance_interior(tag, parent, slot);
    } else if (x->count() > 0 &&
               (parent->key(slot) != x->last_key() || parent->recs[slot] != x->recs.back())) {
      std::copy(x->last_key().begin(), x->last_key().end(),
                parent->keys.begin() + static_cast<std::ptrdiff_t>(slot) * parent->key_length);
      parent->recs[slot] = x->recs.back();
      touch(parent);
    }
  }
  NodePtr root = path[0].node;
  // split_root keeps the root's offset and moves its entries one level down. The root's new
  // entries can still overflow, so the check repeats, for at most kMaxDepth rounds.
  for (int rounds = 0; rounds < kMaxDepth; ++rounds) {
    if (root->leaf ? leaf_free(*root) < 0
                   : root->count() > cdx::interior_capacity(root->key_length)) {
      split_root(tag, root);
      continue;
    }
    if (!root->leaf && root->count() == 0) {
      // The tree is empty again: the root turns back into an empty leaf in place.
      root->leaf = true;
      root->keys.clear();
      root->changed();
      root->recs.clear();
      root->children.clear();
      root->entry_bytes = 3;
      root->fill = tag.fill;
      root->left = root->right = kNoPage;
      touch(root);
    }
    return;
  }
}

namespace {

// The window of children around slot that a leaf rebalance pools: the neighbours on both sides,
// without leading neighbours that are already full.
void leaf_window(CdxIndex::Impl& m, const CdxIndex::Impl::Tag& tag, Node& parent, int slot, int& lo,
                 int& hi) {
  // The window covers the slot and its neighbours, clipped to the parent's entries. A left
  // neighbour without room for even one entry is dropped, since pooling could not move anything
  // into it.
  lo = std::max(0, slot - 1);
  hi = std::min(parent.count() - 1, slot + 1);
  while (lo < slot) {
    NodePtr n = m.load(tag, parent.children[lo]);
    if (leaf_free(*n) >= n->entry_bytes) break;
    ++lo;
  }
}

}  // namespace

bool CdxIndex::Impl::leaf_needs_balance(const Tag& tag, Node& parent, int slot) {
  NodePtr x = load(tag, parent.children[slot]);
  // An empty or overfull leaf always needs a rebalance.
  if (x->count() == 0 || leaf_free(*x) < 0) return true;
  int lo = 0, hi = 0;
  leaf_window(*this, tag, parent, slot, lo, hi);
  int free_sum = 0;
  for (int i = lo; i <= hi; ++i) free_sum += leaf_free(*load(tag, parent.children[i]));
  // Otherwise, a window of two or more leaves is rebalanced when its free space adds up to a whole
  // payload, so one page can be freed. Free space of 200, 150 and 140 bytes sums to 490, which is
  // at least 488.
  return hi > lo && free_sum >= kLeafPayload;
}

bool CdxIndex::Impl::interior_needs_balance(const Tag& tag, Node& parent, int slot) {
  const int cap = cdx::interior_capacity(parent.key_length);
  NodePtr x = load(tag, parent.children[slot]);
  if (x->count() == 0 || x->count() > cap) return true;
  int lo = std::max(0, slot - 1), hi = std::min(parent.count() - 1, slot + 1);
  int total = 0, most = 0, least = cap + 1;
  for (int i = lo; i <= hi; ++i) {
    int n = load(tag, parent.children[i])->count();
    total += n;
    most = std::max(most, n);
    least = std::min(least, n);
  }
  // needed is total divided by cap, rounded up. With cap 10, children holding 4, 3 and 2 entries
  // need only one page, so two pages could be freed and a rebalance follows. Children holding 10,
  // 2 and 7 also rebalance, because 10 − 2 = 8 is more than 5.
  int needed = (total + cap - 1) / cap;
  return most - least > cap / 2 || (hi - lo + 1) - needed >= 2;
}

// Splices the node out of its sibling chain and releases its page.
void CdxIndex::Impl::unlink(const Tag& tag, Node& node) {
  if (node.left != kNoPage) {
    NodePtr l = load(tag, node.left);
    l->right = node.right;
    touch(l);
  }
  if (node.right != kNoPage) {
    NodePtr r = load(tag, node.right);
    r->left = node.left;
    touch(r);
  }
  release(node.offset);
}

// Inserts fresh right after node in the sibling chain, fixing the back link of node's old right
// neighbour.
std::uint32_t CdxIndex::Impl::link_after(const Tag& tag, Node& node, Node& fresh) {
  fresh.left = node.offset;
  fresh.right = node.right;
  if (node.right != kNoPage) {
    NodePtr r = load(tag, node.right);
    r->left = fresh.offset;
    touch(r);
  }
  node.right = fresh.offset;
  return fresh.offset;
}

namespace {

// Registers the new page in the cache at once, so a later load of its offset finds this node. Its
// links stay kNoPage until link_after sets them.
NodePtr new_node(CdxIndex::Impl& m, const Node& like) {
  auto node = std::make_shared<Node>();
  node->offset = m.allocate();
  node->leaf = like.leaf;
  node->key_length = like.key_length;
  node->fill = like.fill;
  m.cache[node->offset] = node;
  m.touch(node);
  return node;
}

// Replaces the parent's entries lo..hi by one entry per node of nodes.
void set_entries(CdxIndex::Impl& m, const NodePtr& parent, int lo, int hi,
                 const std::vector<NodePtr>& nodes) {
  // Erasing from the highest index down leaves the lower indices unchanged.
  for (int i = hi; i >= lo; --i) parent->erase(i);
  int at = lo;
  for (const NodePtr& n : nodes) parent->insert(at++, n->last_key(), n->recs.back(), n->offset);
  m.touch(parent);
}

// Replaces to's entries with from's entries begin..end−1. Children are copied only for interior
// nodes.
void take(Node& to, const Node& from, int begin, int end) {
  const auto l = static_cast<std::size_t>(from.key_length);
  to.keys.assign(from.keys, begin * l, (end - begin) * l);
  to.changed();
  to.recs.assign(from.recs.begin() + begin, from.recs.begin() + end);
  if (!from.leaf) to.children.assign(from.children.begin() + begin, from.children.begin() + end);
}

}  // namespace

// Pools the window's entries in order, then cuts them greedily into leaves. A new leaf begins when
// the next entry's fragment, plus every entry at the size the largest record so far needs, would
// pass 488 bytes. The first key of each leaf is measured against no previous key, because nothing
// before it in the page can share its bytes.
void CdxIndex::Impl::balance_leaves(const Tag& tag, const NodePtr& parent, int slot) {
  int lo = 0, hi = 0;
  leaf_window(*this, tag, *parent, slot, lo, hi);
  std::vector<NodePtr> window;
  Node pool;
  pool.key_length = parent->key_length;
  pool.fill = tag.fill;
  for (int i = lo; i <= hi; ++i) {
    NodePtr n = load(tag, parent->children[i]);
    if (!n->leaf) cdx::corrupt(file_name, "leaf and interior pages mixed on one level");
    window.push_back(n);
    pool.keys += n->keys;
    pool.recs.insert(pool.recs.end(), n->recs.begin(), n->recs.end());
  }
  // Greedy fill from the left, each leaf with the entry size its own record numbers need.
  const int l = pool.key_length;
  std::vector<int> starts;
  int frag_sum = 0, count = 0;
  std::uint32_t max_rec = 0;
  for (int k = 0; k < pool.count(); ++k) {
    std::uint32_t rec = pool.recs[k];
    int frag =
        cdx::fragment_size(pool.key(k), count ? pool.key(k - 1) : std::string_view(), tag.fill);
    int e = cdx::leaf_entry_bytes(l, std::max(max_rec, rec));
    if (count == 0 || frag_sum + frag + (count + 1) * e > kLeafPayload) {
      starts.push_back(k);
      frag_sum = count = 0;
      max_rec = 0;
      frag = cdx::fragment_size(pool.key(k), std::string_view(), tag.fill);
    }
    frag_sum += frag;
    ++count;
    max_rec = std::max(max_rec, rec);
  }
  starts.push_back(pool.count());
  int groups = static_cast<int>(starts.size()) - 1;
  const int w = static_cast<int>(window.size());

  // One group too many: it goes to the front of the next leaf when it fits there whole, which
  // leaves that leaf's last key, and so its parent entry, unchanged.
  if (groups == w + 1 && window.back()->right != kNoPage) {
    NodePtr next = load(tag, window.back()->right);
    Node merged;
    merged.key_length = l;
    merged.fill = tag.fill;
    take(merged, pool, starts[w], starts[w + 1]);
    merged.keys += next->keys;
    merged.recs.insert(merged.recs.end(), next->recs.begin(), next->recs.end());
    std::uint32_t top = *std::max_element(merged.recs.begin(), merged.recs.end());
    merged.entry_bytes = cdx::leaf_entry_bytes(l, top);
    if (next->leaf && leaf_free(merged) >= 0) {
      next->keys = std::move(merged.keys);
      next->changed();
      next->recs = std::move(merged.recs);
      next->entry_bytes = merged.entry_bytes;
      touch(next);
      --groups;
    }
  }

  std::vector<NodePtr> result;
  // Window pages are reused from the left. Any extra page is linked right after the previous
  // result page.
  for (int j = 0; j < groups; ++j) {
    NodePtr n;
    if (j < w) {
      n = window[j];
    } else {
      n = new_node(*this, pool);
      link_after(tag, *result.back(), *n);
    }
    take(*n, pool, starts[j], starts[j + 1]);
    n->entry_bytes = cdx::leaf_entry_bytes(l, *std::max_element(n->recs.begin(), n->recs.end()));
    touch(n);
    result.push_back(n);
  }
  // Window pages left without a group are spliced out and freed before the parent's entries are
  // rewritten.
  for (int j = groups; j < w; ++j) unlink(tag, *window[j]);
  set_entries(*this, parent, lo, hi, result);
}

// Spreads the pooled entries over the fewest pages that hold them, with sizes differing by at most
// one. 23 entries with cap 10 need 3 pages of 8, 8 and 7.
void CdxIndex::Impl::balance_interior(const Tag& tag, const NodePtr& parent, int slot) {
  const int cap = cdx::interior_capacity(parent->key_length);
  int lo = std::max(0, slot - 1), hi = std::min(parent->count() - 1, slot + 1);
  std::vector<NodePtr> window;
  Node pool;
  pool.leaf = false;
  pool.key_length = parent->key_length;
  pool.fill = tag.fill;
  for (int i = lo; i <= hi; ++i) {
    NodePtr n = load(tag, parent->children[i]);
    if (n->leaf) cdx::corrupt(file_name, "leaf and interior pages mixed on one level");
    window.push_back(n);
    pool.keys += n->keys;
    pool.recs.insert(pool.recs.end(), n->recs.begin(), n->recs.end());
    pool.children.insert(pool.children.end(), n->children.begin(), n->children.end());
  }
  const int total = pool.count();
  const int needed = (total + cap - 1) / cap;
  const int w = static_cast<int>(window.size());
  std::vector<NodePtr> result;
  int begin = 0;
  for (int j = 0; j < needed; ++j) {
    int size = total / needed + (j < total % needed ? 1 : 0);
    NodePtr n;
    if (j < w) {
      n = window[j];
    } else {
      n = new_node(*this, pool);
      link_after(tag, *result.back(), *n);
    }
    take(*n, pool, begin, begin + size);
    begin += size;
    touch(n);
    result.push_back(n);
  }
  for (int j = needed; j < w; ++j) unlink(tag, *window[j]);
  set_entries(*this, parent, lo, hi, result);
}

// The root keeps its offset: its content moves to a new page, which becomes its only child and
// is then split like any overfull child.
void CdxIndex::Impl::split_root(const Tag& tag, const NodePtr& root) {
  // Copies the whole node into a new page. tag.root and the root's offset stay unchanged, so
  // descents still start at the same page.
  auto moved = std::make_shared<Node>(*root);
  moved->offset = allocate();
  moved->root = false;
  moved->left = moved->right = kNoPage;
  cache[moved->offset] = moved;
  touch(moved);
  root->leaf = false;
  root->root = true;
  root->left = root->right = kNoPage;
  root->keys.assign(moved->last_key());
  root->changed();
  root->recs.assign(1, moved->recs.back());
  root->children.assign(1, moved->offset);
  touch(root);
  // With only one child, the window at slot 0 is that child alone. Balancing it therefore splits
  // the moved page into as many pages as it needs, and the root gets one entry for each.
  if (moved->leaf)
    balance_leaves(tag, root, 0);
  else
    balance_interior(tag, root, 0);
}

}  // namespace xbase
