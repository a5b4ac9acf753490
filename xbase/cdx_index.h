// A compound index bag (.cdx): its tag directory, the B+trees of its tags, bulk builds and key
// maintenance, in the exact file layout the runtime writes and reads. It does not evaluate key or
// FOR expressions: the table supplies finished key bytes through CdxKeySource and insert_key /
// delete_key, and the key type of each tag when the bag is opened.
//
// Sharing: when opened shared, every read takes a shared lock and every write an exclusive lock
// on byte 0x7FFFFFFE of the file, held only for the operation; a write ends by bumping the change
// counter in the file header, and cached pages are dropped whenever another process has bumped
// it. Pages change only in memory until a write operation ends, so a failed operation writes
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "xbase/cdx_tag_info.h"

namespace xbase {

// Supplied by the table for a bulk build: visits records 1..record_count(), deleted ones included.
class CdxKeySource {
 public:
  virtual ~CdxKeySource() = default;
  virtual std::uint32_t record_count() = 0;
  // False when the record does not pass the tag's FOR condition; else key = the stored key bytes
  // (exactly key_length bytes).
  virtual bool key_of(std::uint32_t recno, std::string& key) = 0;
};

class CdxIndex {
 public:
  // Answers a tag's key type ('C', 'N', 'D', 'T', 'L') from its expressions, as the table
  // compiles them; throws xbase::Error when the key does not compile.
  using KeyTypeOf = std::function<char(const CdxTagInfo&)>;

  // Reads and validates the directory and every tag header; throws xbase::Error (kGenCorruption)
  // when the file is damaged, or when a tag's key length does not suit its type.
  static std::unique_ptr<CdxIndex> open(platform::File& file, bool shared,
                                        const KeyTypeOf& key_type_of);
  // Writes a new bag with no tags over the (empty or truncated) file.
  static std::unique_ptr<CdxIndex> create(platform::File& file, bool shared);
  ~CdxIndex();
  CdxIndex(const CdxIndex&) = delete;
  CdxIndex& operator=(const CdxIndex&) = delete;

  // Tags in order-number order (ascending header offset), i from 0. A reference from tag() holds
  // until the next tag creation or removal. Tags added by another process after open are not
  // seen.
  int tag_count() const;
  const CdxTagInfo& tag(int i) const;
  // Position of the tag named name (any case, trailing blanks ignored), or -1.
  int find_tag(std::string_view name) const;

  // Builds a tag from every record of the source (bulk build) and adds it last in order; a tag
  // of the same name is replaced. The name is upper-cased and cut to 10 bytes, the key length is
  // capped at 240. Throws xbase::Error for an invalid spec. The sort spills to temporary files
  // beyond 64 MiB; the new pages are always appended (never taken from the free list), so that a
  // build that fails half way can be cut off the end of the file.
  void create_tag(const CdxTagInfo& spec, CdxKeySource& source);
  // Removes a tag; the others keep their relative order.
  void delete_tag(int tag);

  // Adds (key, recno). Answers false, changing nothing, when the tag is unique and holds the key.
  bool insert_key(int tag, std::string_view key, std::uint32_t recno);
  // Removes (key, recno). Answers false when that entry is not in the tag.
  bool delete_key(int tag, std::string_view key, std::uint32_t recno);
  // Number of entries of a tag (walks the leaves).
  std::uint64_t key_count(int tag);

  // REINDEX (and PACK): the file is started afresh and every tag rebuilt in its order, each from
  // its source (per_tag[i] for tag i). Exclusive use only. If a source fails half way the bag is
  // left incomplete and must be rebuilt again.
  void rebuild(const std::vector<CdxKeySource*>& per_tag);
  // ZAP: every tag empty, file started afresh. Exclusive use only.
  void zap();

  // Groups several key changes (one record commit) under one exclusive lock and one counter bump:
  // create it, make the changes, call commit(). Destroyed without commit() it drops the changes
  // (nothing was written yet) and releases the lock.
  class WriteScope {
   public:
    explicit WriteScope(CdxIndex& index);
    ~WriteScope();
    void commit();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

   private:
    CdxIndex* index_;
    bool done_ = false;
  };

  // The inside (cdx_index_impl.h), for the cursor and the checker only.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  explicit CdxIndex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// An ordered walk of one tag in the tag's own order (a descending tag from its greatest key).
// A cursor stays valid across changes to the index: when the pages it read have changed, it finds
// its entry again by (key, recno).
class CdxCursor {
 public:
  CdxCursor(CdxIndex& index, int tag);

  bool first();
  bool last();
  bool next();  // false, at eof, past the end
  bool prev();  // false, at bof (positioned on the first entry), before the start
  // Positions at the first entry (in tag order) whose leading part of key's length equals the key
  // or, when none does, at the entry the runtime's soft seek would land on (eof if none); answers
  // whether the entry matches. find_last: the last matching entry instead of the first.
  bool seek(std::string_view key, bool find_last = false);
  // Positions at exactly (key, recno); false, at the following entry, when it is not there.
  bool find(std::string_view key, std::uint32_t recno);

  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  std::uint32_t recno() const { return eof_ ? 0 : recno_; }
  std::string_view key() const { return key_; }

 private:
  struct Ops;
  friend struct Ops;
  CdxIndex* index_;
  int tag_;
  bool eof_ = true;
  bool bof_ = false;
  std::uint32_t recno_ = 0;
  std::string key_;
  // Position within the tree as last read; valid while the index generation is unchanged.
  std::uint32_t leaf_ = 0;
  int slot_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace xbase
