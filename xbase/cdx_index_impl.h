// Inside of CdxIndex, shared by its source files and by the tree checker: the tags, the page
// cache with its dirty set and free list, the index lock and change counter, and the B+tree
// routines. Not for use outside the cdx_* files.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "xbase/cdx_index.h"
#include "xbase/cdx_page.h"

namespace xbase {

struct CdxIndex::Impl {
  struct Tag {
    CdxTagInfo info;
    std::uint32_t header = 0;  // offset of the header block; 0 for the directory
    std::uint32_t root = 0;
    std::uint8_t options = 0;
    bool ignore_case = false;
    char fill = ' ';
  };

  // One step of a descent: the node and the entry taken (interior) or the key position (leaf).
  struct Step {
    std::shared_ptr<cdx::Node> node;
    int slot = 0;
  };
  using Path = std::vector<Step>;
  // True while entry (key, recno) of a node lies before the position sought.
  using Before = std::function<bool(std::string_view key, std::uint32_t recno)>;

  platform::File* file = nullptr;
  bool shared = false;
  std::string file_name;
  Tag directory;
  std::vector<Tag> tags;  // order-number order

  std::unordered_map<std::uint32_t, std::shared_ptr<cdx::Node>> cache;
  std::set<std::uint32_t> dirty;
  std::map<std::uint32_t, std::uint32_t> freed;  // pages freed in this operation -> next link
  std::uint32_t free_head = 0;
  bool free_changed = false;  // offset 4 must be written
  std::uint32_t counter = 0;
  std::uint64_t file_end = 0;  // where appended pages go
  std::uint64_t generation = 1;
  int read_depth = 0;
  int write_depth = 0;

  // State at the start of the outermost write, restored when it is abandoned.
  struct Saved {
    std::vector<Tag> tags;
    std::uint32_t free_head = 0;
    bool free_changed = false;
    std::uint64_t file_end = 0;
  } saved;

  // --- locks and operations (cdx_index.cpp)
  void lock_read();
  void unlock_read();
  void lock_write();
  void commit_write(bool bump_counter = true);
  void abandon_write();
  void refresh_from_header();  // drops the cache when another process changed the file

  // --- pages (cdx_index.cpp)
  std::shared_ptr<cdx::Node> load(const Tag& tag, std::uint32_t offset);
  void touch(const std::shared_ptr<cdx::Node>& node);  // marks it to be written
  std::uint32_t allocate();
  std::uint32_t append_pages(int count);
  void release(std::uint32_t offset);
  void flush();
  std::string read_block(std::uint64_t offset, std::size_t size);
  void write_block(std::uint64_t offset, const std::string& bytes);
  void trim_cache();

  // --- keys and tags (cdx_index.cpp)
  Tag& tag_at(int i);
  std::string stored_key(const Tag& tag, std::string_view key) const;
  std::string seek_key(const Tag& tag, std::string_view key) const;
  int compare_entry(const Tag& tag, std::string_view a, std::uint32_t ra, std::string_view b,
                    std::uint32_t rb) const;
  void build_tag(Tag& tag, CdxKeySource& source);
  void write_tag_header(const Tag& tag);
  void start_file();
  void free_tree(const Tag& tag);

  // --- tree (cdx_tree.cpp)
  Path descend(const Tag& tag, const Before& before);
  bool insert(Tag& tag, std::string_view key, std::uint32_t recno);
  bool erase(Tag& tag, std::string_view key, std::uint32_t recno);
  bool contains_key(const Tag& tag, std::string_view key);
  void fix(Tag& tag, Path& path);
  bool leaf_needs_balance(const Tag& tag, cdx::Node& parent, int slot);
  bool interior_needs_balance(const Tag& tag, cdx::Node& parent, int slot);
  void balance_leaves(const Tag& tag, const std::shared_ptr<cdx::Node>& parent, int slot);
  void balance_interior(const Tag& tag, const std::shared_ptr<cdx::Node>& parent, int slot);
  void split_root(const Tag& tag, const std::shared_ptr<cdx::Node>& root);
  void unlink(const Tag& tag, cdx::Node& node);
  std::uint32_t link_after(const Tag& tag, cdx::Node& node, cdx::Node& fresh);
  // Leftmost leaf of the tree and the leaves after it; visit answers false to stop.
  void walk_leaves(const Tag& tag, const std::function<bool(const cdx::Node&)>& visit);
};

// Holds the shared index lock (shared use only) for one read operation.
class CdxReadLock {
 public:
  explicit CdxReadLock(CdxIndex::Impl& impl) : impl_(impl) { impl_.lock_read(); }
  ~CdxReadLock() { impl_.unlock_read(); }
  CdxReadLock(const CdxReadLock&) = delete;
  CdxReadLock& operator=(const CdxReadLock&) = delete;

 private:
  CdxIndex::Impl& impl_;
};

}  // namespace xbase
