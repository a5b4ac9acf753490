/*
 * Opens, creates and changes a compound index file: page cache, locking, page allocation, bulk tag
 * builds and the public tag and key calls. Every change runs between lock_write and commit_write
 * or abandon_write, usually through WriteScope. lock_write snapshots the tag list and free-list
 * state. Changed nodes are marked dirty in the cache. commit_write writes dirty and freed pages in
 * offset order, then the free-list head. In shared mode it also bumps the header counter, so other
 * openers drop their caches at their next lock. generation rises whenever entries may have moved,
 * telling cursors their saved slot is stale.
 */
#include "xbase/cdx_index.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/os_error.h"
#include "xbase/cdx_builder.h"
#include "xbase/cdx_index_impl.h"
#include "xbase/cdx_key.h"
#include "xbase/cdx_sorter.h"
#include "xbase/codepage.h"
#include "xbase/error.h"

namespace xbase {

using cdx::kNoPage;
using cdx::kPageSize;
using cdx::Node;

namespace {

// When shared is set, readers take a shared lock and writers an exclusive lock on the one byte at
// this offset.
constexpr std::uint64_t kIndexLockOffset = 0x7FFFFFFE;

// Rounds up to a whole page: with page size P, any size from 1 to P becomes P, and 0 stays 0.
std::uint64_t round_up(long long size) {
  return (static_cast<std::uint64_t>(size) + kPageSize - 1) / kPageSize * kPageSize;
}

std::string trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

// Tag names: ASCII letters upper-cased, at most 10 bytes.
std::string tag_name(std::string_view name) {
  // Trims, cuts to kDirectoryKeyLength bytes, upper-cases a to z, then trims again because the cut
  // can leave trailing spaces: "  my tag  " becomes "MY TAG".
  std::string n = trim(name).substr(0, cdx::kDirectoryKeyLength);
  for (char& c : n)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return trim(n);
}

bool length_suits_type(char type, int length) {
  switch (type) {
    case 'C':
      return length >= 1 && length <= kCdxMaxKeyLength;
    case 'N':
      // Opening accepts 4- or 8-byte numeric keys, but create_tag accepts only 8.
      return length == 8 || length == 4;
    case 'D':
    case 'T':
      return length == 8;
    case 'L':
      return length == 1;
    default:
      return false;
  }
}

// Character keys are sorted as their collation weights so that plain byte order is key order.
const std::array<unsigned char, 256>& byte_of_weight() {
  // Maps each weight back to the byte that has it. build_tag relies on this to restore keys after
  // sorting, which works only when the 256 bytes all have different weights.
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[eswin::weight(static_cast<unsigned char>(c))] = c;
    return t;
  }();
  return table;
}

// Through plain pointers: a char store may alias a string's own fields, which would otherwise be
// reloaded for every byte.
void map_bytes(const unsigned char* table, const char* in, char* out, int n) {
  // Applies the table to n bytes, from in to out.
  for (int i = 0; i < n; ++i) out[i] = static_cast<char>(table[static_cast<unsigned char>(in[i])]);
}

// The collation weight of each byte, looked up without a call per byte.
const std::array<unsigned char, 256>& weight_of_byte() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = eswin::weight(static_cast<unsigned char>(c));
    return t;
  }();
  return table;
}

// Bulk-build pages go straight to the end of the file, in large writes.
class AppendSink : public cdx::PageSink {
 public:
  // Pages are taken from the file end, never from the free list, so a failed build's pages all lie
  // past saved.file_end, where abandon_write can cut them off. Written pages wait in a map until
  // 8192 are pending or flush() is called.
  explicit AppendSink(CdxIndex::Impl& impl) : impl_(impl) {}
  std::uint32_t allocate() override { return impl_.append_pages(1); }
  void write(std::uint32_t offset, const std::string& page) override {
    pending_[offset] = page;
    if (pending_.size() >= 8192) flush();
  }
  void flush() {
    std::string run;
    std::uint64_t start = 0;
    for (auto& [offset, page] : pending_) {
      // A page at the offset right after the current run joins that run's single write; a page at
      // any other offset starts a new run.
      if (!run.empty() && start + run.size() != offset) {
        impl_.write_block(start, run);
        run.clear();
      }
      if (run.empty()) start = offset;
      run += page;
    }
    if (!run.empty()) impl_.write_block(start, run);
    pending_.clear();
  }

 private:
  CdxIndex::Impl& impl_;
  std::map<std::uint32_t, std::string> pending_;
};

// A key source with no records: a tag built from it has no entries. zap gives one to every tag.
class NoKeys : public CdxKeySource {
 public:
  std::uint32_t record_count() override { return 0; }
  bool key_of(std::uint32_t, std::string&) override { return false; }
};

}  // namespace

// ---------------------------------------------------------------- locks and operations

void CdxIndex::Impl::refresh_from_header() {
  // Reads the free-list head (little-endian, bytes 4 to 7) and the change counter (big-endian,
  // bytes 8 to 11). flush and commit_write write them in the same layouts.
  std::string b(8, '\0');
  if (file->read_at(4, b.data(), b.size()) != 8) return;  // a bag still being created
  std::uint32_t head = 0, count = 0;
  for (int i = 3; i >= 0; --i) head = head << 8 | static_cast<unsigned char>(b[i]);
  for (int i = 4; i < 8; ++i) count = count << 8 | static_cast<unsigned char>(b[i]);
  // kNoPage in the file means an empty list, which is kept as 0 in memory.
  if (head == kNoPage) head = 0;
  // A changed counter or head means another opener committed, so cached pages may be stale. The
  // cache is dropped, and the new generation makes cursors find their place again by key.
  if (count != counter || head != free_head) {
    cache.clear();
    ++generation;
    counter = count;
    free_head = head;
  }
}

void CdxIndex::Impl::lock_read() {
  // Only the outermost read, and only outside any write, takes the lock and refreshes. Nested
  // reads just count.
  if (shared && read_depth == 0 && write_depth == 0) {
    int rc =
        file->lock(kIndexLockOffset, 1, platform::LockKind::kShared, platform::LockWait::kWait);
    if (rc != 0) throw Error("Index lock failed").gen(kGenLock).os(rc).file(file_name);
    try {
      refresh_from_header();
    } catch (...) {
      file->unlock(kIndexLockOffset, 1);
      throw;
    }
  }
  ++read_depth;
}

void CdxIndex::Impl::unlock_read() {
  if (--read_depth == 0 && shared && write_depth == 0) file->unlock(kIndexLockOffset, 1);
}

void CdxIndex::Impl::lock_write() {
  // Nested write scopes join the outer one; only the first locks, refreshes and takes the
  // snapshot.
  if (write_depth++ > 0) return;
  if (shared) {
    int rc =
        file->lock(kIndexLockOffset, 1, platform::LockKind::kExclusive, platform::LockWait::kWait);
    if (rc != 0) {
      --write_depth;
      throw Error("Index lock failed").gen(kGenLock).os(rc).file(file_name);
    }
    try {
      refresh_from_header();
      // Another opener may have grown the file, so new pages go after its current end.
      file_end = round_up(file->size());
    } catch (...) {
      --write_depth;
      file->unlock(kIndexLockOffset, 1);
      throw;
    }
  }
  // The snapshot is taken in exclusive mode as well, where no lock is taken, so abandon_write can
  // always restore it.
  saved = {tags, free_head, free_changed, file_end};
}

void CdxIndex::Impl::commit_write(bool bump_counter) {
  // An inner commit only ends its own level; the outermost commit writes everything.
  if (write_depth > 1) {
    --write_depth;
    return;
  }
  try {
    flush();
    // The counter is written after the pages, so an opener that sees the new counter can also read
    // the new pages. Only shared openers bump it.
    if (shared && bump_counter) {
      ++counter;
      std::string b(4, '\0');
      for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(counter >> (24 - 8 * i));
      write_block(8, b);
    }
  } catch (...) {
    // abandon_write also undoes the whole scope and releases the lock, so a failed commit leaves
    // nothing half-applied in memory.
    abandon_write();
    throw;
  }
  write_depth = 0;
  if (shared && read_depth == 0) file->unlock(kIndexLockOffset, 1);
  trim_cache();
}

void CdxIndex::Impl::abandon_write() {
  // Dirty nodes leave the cache, so the next load rereads the last committed bytes. Pages released
  // in this scope are forgotten, and the free list returns to its saved head.
  for (std::uint32_t offset : dirty) cache.erase(offset);
  dirty.clear();
  freed.clear();
  tags = saved.tags;
  free_head = saved.free_head;
  free_changed = saved.free_changed;
  if (file_end > saved.file_end) {
    // Pages a failed bulk build appended: nothing refers to them.
    if (static_cast<std::uint64_t>(file->size()) > saved.file_end) file->truncate(saved.file_end);
    file_end = saved.file_end;
  }
  // Cursors placed during the scope may refer to dropped pages, so generation moves.
  ++generation;
  if (--write_depth > 0) return;
  if (shared && read_depth == 0) file->unlock(kIndexLockOffset, 1);
}

CdxIndex::WriteScope::WriteScope(CdxIndex& index) : index_(&index) {
  index.impl_->lock_write();
}

CdxIndex::WriteScope::~WriteScope() {
  // A scope left without commit(), such as by an exception, undoes everything since its
  // lock_write.
  if (!done_) index_->impl_->abandon_write();
}

void CdxIndex::WriteScope::commit() {
  // done_ is set first because commit_write abandons the write itself when it fails; the
  // destructor must not abandon it a second time.
  done_ = true;
  index_->impl_->commit_write();
}

// ---------------------------------------------------------------- pages

std::string CdxIndex::Impl::read_block(std::uint64_t offset, std::size_t size) {
  std::string b(size, '\0');
  long long got = file->read_at(offset, b.data(), size);
  if (got < 0) throw Error("Read error").gen(kGenRead).os(platform::last_os_code()).file(file_name);
  // A short read means the page lies past the end of the file. It is reported as corruption, not
  // as a read error.
  if (static_cast<std::size_t>(got) != size)
    cdx::corrupt(file_name,
                 "page at offset " + std::to_string(offset) + " beyond the end of the file");
  return b;
}

void CdxIndex::Impl::write_block(std::uint64_t offset, const std::string& bytes) {
  int rc = file->write_at(offset, bytes.data(), bytes.size());
  if (rc != 0) throw Error("Write error").gen(kGenWrite).os(rc).file(file_name);
}

std::shared_ptr<Node> CdxIndex::Impl::load(const Tag& tag, std::uint32_t offset) {
  // A page pointer must be page-aligned, not below kDirectoryRoot, and not kNoPage.
  if (offset % kPageSize != 0 || offset < cdx::kDirectoryRoot || offset == kNoPage)
    cdx::corrupt(file_name, "page pointer " + std::to_string(offset) + " out of range");
  if (auto it = cache.find(offset); it != cache.end()) {
    // A cached page decoded with another key length or fill byte is claimed by two trees.
    if (it->second->key_length != tag.info.key_length || it->second->fill != tag.fill)
      cdx::corrupt(file_name, "page " + std::to_string(offset) + " belongs to two trees");
    return it->second;
  }
  // A page released in this scope but still reached from a tree means the tree is corrupt.
  if (freed.count(offset))
    cdx::corrupt(file_name, "free page " + std::to_string(offset) + " in use");
  auto node = std::make_shared<Node>(cdx::decode_node(read_block(offset, kPageSize), offset,
                                                      tag.info.key_length, tag.fill, file_name));
  cache[offset] = node;
  return node;
}

void CdxIndex::Impl::touch(const std::shared_ptr<Node>& node) {
  // Callers change the node in place; this only queues it for commit and tells cursors their slot
  // may be stale.
  dirty.insert(node->offset);
  ++generation;
}

std::uint32_t CdxIndex::Impl::append_pages(int count) {
  // Refuses growth that would bring the end to 0xFFFFFE00 or beyond. Otherwise the pages are only
  // reserved by moving file_end, and are written later.
  if (file_end + std::uint64_t(count) * kPageSize >= 0xFFFFFE00u)
    throw Error("Index file too large").gen(kGenLimit).file(file_name);
  auto offset = static_cast<std::uint32_t>(file_end);
  file_end += std::uint64_t(count) * kPageSize;
  return offset;
}

std::uint32_t CdxIndex::Impl::allocate() {
  // The next link of the head page comes from freed when the page was released in this scope,
  // otherwise from its first 4 bytes on disk. A head that is unaligned, below 0x600 or past the
  // end drops the whole list.
  while (free_head != 0) {
    std::uint32_t page = free_head;
    std::uint32_t next = 0;
    if (auto it = freed.find(page); it != freed.end()) {
      next = it->second;
      freed.erase(it);
    } else if (page % kPageSize == 0 && page >= 0x600 &&
               page + std::uint64_t(kPageSize) <= file_end) {
      std::string b = read_block(page, 4);
      for (int i = 3; i >= 0; --i) next = next << 8 | static_cast<unsigned char>(b[i]);
    } else {
      free_head = 0;  // a broken list is abandoned: its pages are merely lost
      free_changed = true;
      break;
    }
    // A next link that is kNoPage, unaligned or past the end ends the list after this page.
    if (next == kNoPage || (next != 0 && (next % kPageSize != 0 || next >= file_end))) next = 0;
    free_head = next;
    free_changed = true;
    return page;
  }
  // An empty list means a new page at the file end.
  return append_pages(1);
}

void CdxIndex::Impl::release(std::uint32_t offset) {
  // The page's next link stays in freed until flush writes it into the page, and load refuses the
  // page until then.
  cache.erase(offset);
  dirty.erase(offset);
  freed[offset] = free_head;
  free_head = offset;
  free_changed = true;
  ++generation;
}

void CdxIndex::Impl::flush() {
  std::map<std::uint32_t, std::string> pages;
  std::string page;
  for (std::uint32_t offset : dirty) {
    const Node& node = *cache.at(offset);
    if (node.leaf) {
      // A leaf whose entries no longer fit fails the commit, and commit_write then abandons the
      // scope.
      if (!cdx::encode_leaf(node, node.fill, page))
        throw Error("Index page overflow").gen(kGenCorruption).file(file_name);
    } else {
      cdx::encode_interior(node, page);
    }
    pages[offset] = page;
  }
  for (auto [offset, next] : freed) {
    // A freed page is all zero except for its little-endian next link in the first 4 bytes.
    page.assign(kPageSize, '\0');
    for (int i = 0; i < 4; ++i) page[i] = static_cast<char>(next >> (8 * i));
    pages[offset] = page;
  }
  std::string run;
  std::uint64_t start = 0;
  // Pages are written in offset order, one write per run of adjacent pages. The free-list head at
  // offset 4 goes last, after the pages it points to.
  for (auto& [offset, bytes] : pages) {
    if (!run.empty() && start + run.size() != offset) {
      write_block(start, run);
      run.clear();
    }
    if (run.empty()) start = offset;
    run += bytes;
  }
  if (!run.empty()) write_block(start, run);
  if (free_changed) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(free_head >> (8 * i));
    write_block(4, b);
    free_changed = false;
  }
  dirty.clear();
  freed.clear();
}

void CdxIndex::Impl::trim_cache() {
  // The cache is only dropped whole, and only when nothing is dirty, because dirty nodes exist
  // nowhere else before flush.
  if (cache.size() > 4096 && dirty.empty()) cache.clear();
}

// ---------------------------------------------------------------- keys and tags

CdxIndex::Impl::Tag& CdxIndex::Impl::tag_at(int i) {
  if (i < 0 || i >= static_cast<int>(tags.size()))
    throw Error("No such index order").gen(kGenNoOrder).file(file_name);
  return tags[i];
}

std::string CdxIndex::Impl::stored_key(const Tag& tag, std::string_view key) const {
  // Character keys are brought to the tag length by cdx_character_key and upper-cased when case is
  // ignored. Other types must already be exactly key_length bytes long.
  if (tag.info.key_type == 'C') {
    std::string k = cdx_character_key(key, tag.info.key_length);
    return tag.ignore_case ? eswin::upper(k) : k;
  }
  if (static_cast<int>(key.size()) != tag.info.key_length)
    throw Error("Key of wrong length for index order " + tag.info.name)
        .gen(kGenDataWidth)
        .file(file_name);
  return std::string(key);
}

std::string CdxIndex::Impl::seek_key(const Tag& tag, std::string_view key) const {
  // Seek keys are cut to key_length but not padded, so a shorter value seeks by prefix.
  std::string k(key.substr(0, static_cast<std::size_t>(tag.info.key_length)));
  return tag.ignore_case ? eswin::upper(k) : k;
}

int CdxIndex::Impl::compare_entry(const Tag& tag, std::string_view a, std::uint32_t ra,
                                  std::string_view b, std::uint32_t rb) const {
  // Entries sort by key, then by record number, which keeps equal keys of a non-unique tag in
  // record order.
  int c = cdx_compare(tag.info, a, b);
  if (c != 0) return c;
  return ra < rb ? -1 : ra > rb ? 1 : 0;
}

void CdxIndex::Impl::write_tag_header(const Tag& tag) {
  cdx::Header h;
  h.root = tag.root;
  h.key_length = tag.info.key_length;
  h.options = tag.options;
  h.descending = tag.info.descending;
  h.ignore_case = tag.ignore_case;
  h.key_expr = tag.info.key_expr;
  h.for_expr = tag.info.for_expr;
  write_block(tag.header, cdx::encode_header(h, false));
}

void CdxIndex::Impl::start_file() {
  // Empties the file and writes a fresh directory header. The directory root is the first page
  // appended; it exists only as a dirty cached node until commit writes it.
  cache.clear();
  dirty.clear();
  freed.clear();
  ++generation;
  int rc = file->truncate(0);
  if (rc != 0) throw Error("Write error").gen(kGenWrite).os(rc).file(file_name);
  free_head = 0;
  free_changed = false;
  counter = 0;
  cdx::Header h;
  h.root = cdx::kDirectoryRoot;
  h.key_length = cdx::kDirectoryKeyLength;
  h.options = cdx::kOptDirectory | cdx::kOptCompound | cdx::kOptCompact;
  write_block(0, cdx::encode_header(h, true));
  file_end = cdx::kDirectoryRoot;
  directory.root = append_pages(1);
  auto root = std::make_shared<Node>();
  root->offset = directory.root;
  root->root = true;
  root->key_length = cdx::kDirectoryKeyLength;
  root->fill = ' ';
  cache[root->offset] = root;
  touch(root);
}

// Reserves two header pages. Each record's key becomes a sort record of l + 4 bytes: the key, with
// character keys turned into their collation weights, then the record number big-endian. Sorting
// these bytes orders entries by key and then by record number. The sorted records are turned back
// into keys and fed to BulkBuilder, whose pages go to the file end.
void CdxIndex::Impl::build_tag(Tag& tag, CdxKeySource& source) {
  const int l = tag.info.key_length;
  const bool character = tag.info.key_type == 'C';
  tag.header = append_pages(2);
  const std::uint32_t count = source.record_count();
  cdx::RecordSorter sorter(static_cast<std::size_t>(l) + 4);
  std::string key, record(static_cast<std::size_t>(l) + 4, '\0');
  const auto& weight = weight_of_byte();
  // recno != 0 stops the loop when recno wraps after the largest 32-bit value, which it does when
  // count is that value.
  for (std::uint32_t recno = 1; recno <= count && recno != 0; ++recno) {
    key.clear();
    // A record whose key_of returns false gets no entry in the tag.
    if (!source.key_of(recno, key)) continue;
    // A character key of the tag's length is already its stored form unless case is ignored.
    std::string stored_copy;
    const bool as_is = character && !tag.ignore_case && static_cast<int>(key.size()) == l;
    if (!as_is) stored_copy = stored_key(tag, key);
    const std::string& stored = as_is ? key : stored_copy;
    if (character) {
      map_bytes(weight.data(), stored.data(), record.data(), l);
    } else {
      std::memcpy(record.data(), stored.data(), static_cast<std::size_t>(l));
    }
    for (int i = 0; i < 4; ++i) record[l + i] = static_cast<char>(recno >> (24 - 8 * i));
    sorter.add(record);
  }
  AppendSink sink(*this);
  cdx::BulkBuilder builder(l, tag.fill, count, sink);
  const auto& back = byte_of_weight();
  std::string previous;
  bool first = true;
  sorter.finish([&](std::string_view rec) {
    std::string_view sort_key = rec.substr(0, l);
    // For a unique tag, only the first of equal keys is kept, which is the one with the lowest
    // record number.
    if (tag.info.unique && !first && sort_key == previous) return;
    first = false;
    if (tag.info.unique) previous.assign(sort_key);
    key.resize(static_cast<std::size_t>(l));
    if (character) {
      map_bytes(back.data(), sort_key.data(), key.data(), l);
    } else {
      std::memcpy(key.data(), sort_key.data(), static_cast<std::size_t>(l));
    }
    std::uint32_t recno = 0;
    for (int i = 0; i < 4; ++i) recno = recno << 8 | static_cast<unsigned char>(rec[l + i]);
    builder.add(std::string_view(key).substr(0, l), recno);
  });
  tag.root = builder.finish();
  // The sink is flushed before the header is written, so the pages the header points at are
  // already in the file.
  sink.flush();
  write_tag_header(tag);
}

void CdxIndex::Impl::free_tree(const Tag& tag) {
  // Collects every page before releasing any, so a loop found during the walk stops with nothing
  // freed. The header pages are freed with the tree.
  std::vector<std::uint32_t> pending{tag.root}, pages;
  std::set<std::uint32_t> seen;
  while (!pending.empty()) {
    std::uint32_t offset = pending.back();
    pending.pop_back();
    if (!seen.insert(offset).second) cdx::corrupt(file_name, "tree of " + tag.info.name + " loops");
    auto node = load(tag, offset);
    if (!node->leaf) pending.insert(pending.end(), node->children.begin(), node->children.end());
    pages.push_back(offset);
  }
  for (std::uint32_t offset : pages) release(offset);
  release(tag.header);
  release(tag.header + kPageSize);
}

// ---------------------------------------------------------------- public interface

CdxIndex::CdxIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CdxIndex::~CdxIndex() = default;

std::unique_ptr<CdxIndex> CdxIndex::create(platform::File& file, bool shared) {
  auto impl = std::make_unique<Impl>();
  impl->file = &file;
  impl->shared = shared;
  impl->file_name = file.path();
  impl->directory.info.key_type = 'C';
  impl->directory.info.key_length = cdx::kDirectoryKeyLength;
  impl->directory.fill = ' ';
  std::unique_ptr<CdxIndex> index(new CdxIndex(std::move(impl)));
  Impl& m = *index->impl_;
  m.lock_write();
  try {
    m.start_file();
  } catch (...) {
    m.abandon_write();
    throw;
  }
  // A new bag starts with counter 0: only the tag creations that follow count as changes.
  m.commit_write(false);
  return index;
}

std::unique_ptr<CdxIndex> CdxIndex::open(platform::File& file, bool shared,
                                         const KeyTypeOf& key_type_of) {
  auto impl = std::make_unique<Impl>();
  Impl& m = *impl;
  m.file = &file;
  m.shared = shared;
  m.file_name = file.path();
  long long size = file.size();
  if (size < 0) throw Error("Read error").gen(kGenRead).file(m.file_name);
  // A file shorter than the header plus one page cannot hold a directory.
  if (size < cdx::kHeaderSize + kPageSize) cdx::corrupt(m.file_name, "file too small");
  m.file_end = round_up(size);
  std::unique_ptr<CdxIndex> index(new CdxIndex(std::move(impl)));
  CdxReadLock lock(m);
  cdx::Header dir = cdx::decode_header(m.read_block(0, cdx::kHeaderSize), size, m.file_name, 0);
  if (!(dir.options & cdx::kOptDirectory)) cdx::corrupt(m.file_name, "no tag directory");
  m.directory.info.key_type = 'C';
  m.directory.info.key_length = dir.key_length;
  m.directory.fill = ' ';
  m.directory.root = dir.root;
  m.counter = dir.counter;
  // Opened exclusively, the runtime starts with an empty free list and so do we.
  m.free_head = shared && dir.free_head != kNoPage ? dir.free_head : 0;

  // Each directory entry pairs a trimmed tag name with its tag header offset, which is stored
  // where a leaf keeps record numbers.
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  m.walk_leaves(m.directory, [&](const Node& leaf) {
    for (int i = 0; i < leaf.count(); ++i) entries.emplace_back(trim(leaf.key(i)), leaf.recs[i]);
    return true;
  });
  for (auto& [name, header] : entries) {
    // The header must be page-aligned, not inside the file header, and whole within the file. Two
    // names pointing at one header are refused.
    if (header % kPageSize != 0 || header < cdx::kHeaderSize ||
        header + std::uint64_t(cdx::kHeaderSize) > static_cast<std::uint64_t>(size))
      cdx::corrupt(m.file_name, "tag " + name + ": header out of range");
    for (const Impl::Tag& other : m.tags)
      if (other.header == header) cdx::corrupt(m.file_name, "two tags share a header");
    cdx::Header h =
        cdx::decode_header(m.read_block(header, cdx::kHeaderSize), size, m.file_name, header);
    if (h.options & cdx::kOptDirectory)
      cdx::corrupt(m.file_name, "tag " + name + ": not a tag header");
    if (h.key_expr.empty()) cdx::corrupt(m.file_name, "tag " + name + ": no key expression");
    Impl::Tag tag;
    tag.header = header;
    tag.root = h.root;
    tag.options = h.options;
    tag.ignore_case = h.ignore_case;
    tag.info.name = name;
    tag.info.key_expr = h.key_expr;
    tag.info.for_expr = h.for_expr;
    tag.info.key_length = h.key_length;
    tag.info.unique = (h.options & cdx::kOptUnique) != 0;
    tag.info.descending = h.descending;
    // The key type does not come from the tag header here. The caller's callback supplies it, and
    // without a callback every tag is read as character.
    tag.info.key_type = key_type_of ? key_type_of(tag.info) : 'C';
    if (!length_suits_type(tag.info.key_type, tag.info.key_length))
      cdx::corrupt(m.file_name, "tag " + name + ": key length does not suit its type");
    tag.fill = cdx_fill_byte(tag.info.key_type);
    m.tags.push_back(std::move(tag));
  }
  // Tags are kept in header-offset order, and tag indices and find_tag follow that order.
  std::sort(m.tags.begin(), m.tags.end(),
            [](const Impl::Tag& a, const Impl::Tag& b) { return a.header < b.header; });
  return index;
}

int CdxIndex::tag_count() const {
  return static_cast<int>(impl_->tags.size());
}

const CdxTagInfo& CdxIndex::tag(int i) const {
  return impl_->tag_at(i).info;
}

int CdxIndex::find_tag(std::string_view name) const {
  // The name is normalized as on creation, so lookup ignores ASCII case and surrounding spaces.
  std::string wanted = tag_name(name);
  for (std::size_t i = 0; i < impl_->tags.size(); ++i)
    if (impl_->tags[i].info.name == wanted) return static_cast<int>(i);
  return -1;
}

void CdxIndex::create_tag(const CdxTagInfo& spec, CdxKeySource& source) {
  Impl::Tag tag;
  tag.info = spec;
  tag.info.name = tag_name(spec.name);
  tag.info.key_expr = trim(spec.key_expr);
  tag.info.for_expr = trim(spec.for_expr);
  // Over-long character keys are shortened to the maximum rather than refused.
  if (tag.info.key_type == 'C' && tag.info.key_length > kCdxMaxKeyLength)
    tag.info.key_length = kCdxMaxKeyLength;
  auto refuse = [&](const std::string& why) {
    throw Error("Cannot create index order " + tag.info.name + ": " + why)
        .gen(kGenCreate)
        .file(impl_->file_name);
  };
  if (tag.info.name.empty()) refuse("no name");
  if (tag.info.key_expr.empty()) refuse("no key expression");
  if (tag.info.key_expr.size() + tag.info.for_expr.size() > 510) refuse("expressions too long");
  if (!length_suits_type(tag.info.key_type, tag.info.key_length) ||
      (tag.info.key_type == 'N' && tag.info.key_length != 8))
    refuse("key length does not suit the key type");
  tag.fill = cdx_fill_byte(tag.info.key_type);
  tag.options = cdx::kOptCompound | cdx::kOptCompact | (tag.info.unique ? cdx::kOptUnique : 0) |
                (tag.info.for_expr.empty() ? 0 : cdx::kOptFor);

  Impl& m = *impl_;
  WriteScope scope(*this);
  // A tag of the same name is replaced: it leaves the directory and the tag list. In exclusive
  // mode its pages also return to the free list. Because this happens in the same write scope as
  // the build, a failed build restores the old tag.
  if (int old = find_tag(tag.info.name); old >= 0) {
    Impl::Tag gone = m.tags[old];
    m.erase(m.directory, cdx_character_key(gone.info.name, cdx::kDirectoryKeyLength), gone.header);
    if (!m.shared) m.free_tree(gone);  // shared: the pages are abandoned, as the runtime does
    m.tags.erase(m.tags.begin() + old);
  }
  m.build_tag(tag, source);
  m.insert(m.directory, cdx_character_key(tag.info.name, cdx::kDirectoryKeyLength), tag.header);
  // The new header came from the file end, so pushing the tag last keeps tags in header-offset
  // order.
  m.tags.push_back(std::move(tag));
  scope.commit();
}

void CdxIndex::delete_tag(int i) {
  Impl& m = *impl_;
  WriteScope scope(*this);
  Impl::Tag gone = m.tag_at(i);
  m.erase(m.directory, cdx_character_key(gone.info.name, cdx::kDirectoryKeyLength), gone.header);
  if (!m.shared) m.free_tree(gone);
  m.tags.erase(m.tags.begin() + i);
  scope.commit();
}

bool CdxIndex::insert_key(int i, std::string_view key, std::uint32_t recno) {
  Impl& m = *impl_;
  // Record 0 is refused before any lock is taken.
  if (recno == 0) throw Error("Record number 0 in an index key").gen(kGenArg).file(m.file_name);
  WriteScope scope(*this);
  Impl::Tag& tag = m.tag_at(i);
  bool added = m.insert(tag, m.stored_key(tag, key), recno);
  scope.commit();
  return added;
}

bool CdxIndex::delete_key(int i, std::string_view key, std::uint32_t recno) {
  Impl& m = *impl_;
  WriteScope scope(*this);
  Impl::Tag& tag = m.tag_at(i);
  bool removed = m.erase(tag, m.stored_key(tag, key), recno);
  scope.commit();
  return removed;
}

std::uint64_t CdxIndex::key_count(int i) {
  CdxReadLock lock(*impl_);
  std::uint64_t n = 0;
  // Counts entries by walking every leaf under a read lock.
  impl_->walk_leaves(impl_->tag_at(i), [&](const Node& leaf) {
    n += leaf.count();
    return true;
  });
  return n;
}

void CdxIndex::rebuild(const std::vector<CdxKeySource*>& per_tag) {
  Impl& m = *impl_;
  // Refused in shared mode because start_file truncates the file that other openers are reading.
  if (m.shared)
    throw Error("Exclusive use required to rebuild an index").gen(kGenShared).file(m.file_name);
  if (per_tag.size() != m.tags.size())
    throw Error("One key source per index order required").gen(kGenArg).file(m.file_name);
  WriteScope scope(*this);
  // The tag list is copied before start_file empties the file. Each tag is then rebuilt in its old
  // order and gets new header offsets.
  std::vector<Impl::Tag> order = m.tags;
  m.start_file();
  m.tags.clear();
  for (std::size_t i = 0; i < order.size(); ++i) {
    Impl::Tag tag = order[i];
    m.build_tag(tag, *per_tag[i]);
    m.insert(m.directory, cdx_character_key(tag.info.name, cdx::kDirectoryKeyLength), tag.header);
    m.tags.push_back(std::move(tag));
  }
  scope.commit();
}

void CdxIndex::zap() {
  NoKeys none;
  // Each tag keeps its definition and loses all its keys.
  rebuild(std::vector<CdxKeySource*>(impl_->tags.size(), &none));
}

}  // namespace xbase
