// The production index of an open table: opens the .cdx with the table, compiles each tag's key
// and FOR texts through the key compiler, keeps every tag up to date as records are committed,
// and walks a tag for the table's navigation. Internal to the table layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xbase/lock_registry.h"
#include "xbase/table.h"

namespace xbase {

class TableIndex {
 public:
  // Opens an existing bag; throws xbase::Error when it is damaged or a key does not compile.
  static std::unique_ptr<TableIndex> open(Table& table, std::shared_ptr<SharedFile> file);
  // Starts a new, empty bag in an empty file.
  static std::unique_ptr<TableIndex> create(Table& table, std::shared_ptr<SharedFile> file);
  ~TableIndex();

  int tag_count() const;
  TagInfo info(int tag) const;            // tag from 0
  int find(std::string_view name) const;  // from 0, -1 when absent

  // The first tag without a key evaluator, or -1 when every tag can be maintained.
  int tag_without_evaluator() const;
  // Keys of the current record for every tag (nullopt: outside the tag's FOR condition). Throws
  // when a tag has no evaluator.
  std::vector<std::optional<std::string>> keys(Table& table);
  // Applies the change of one record: `before` empty for a new record.
  void update(std::uint32_t recno, const std::vector<std::optional<std::string>>* before,
              const std::vector<std::optional<std::string>>& after);

  void create_tag(Table& table, const TagInfo& spec, KeyFn key, ForFn condition);
  void rebuild(Table& table);
  void zap();

  // Navigation in tag order: each answers the record number reached, 0 when none.
  std::uint32_t first(int tag);
  std::uint32_t last(int tag);
  std::uint32_t next(int tag);
  std::uint32_t prev(int tag);
  // Puts the cursor on the entry of the current record (after a go_to in tag order).
  bool sync(Table& table, int tag, std::uint32_t recno);
  // Seek: the record of the entry reached (0 at end) and whether it matched.
  std::pair<std::uint32_t, bool> seek(int tag, const std::string& key, bool last);
  // Whether the cursor's entry begins with the key.
  bool matches(int tag, const std::string& key);
  // Key bytes of a value for a tag (cut or padded to the key length).
  std::string key_bytes(int tag, const KeyValue& value) const;

  struct State;

 private:
  friend class Table;
  explicit TableIndex(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace xbase
