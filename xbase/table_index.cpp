// Stand-in until the compound index lands: a table whose .cdx exists is opened without it and
// refuses writes, so the index can never go stale.
#include "xbase/table_index.h"

#include "xbase/error.h"

namespace xbase {

struct TableIndex::State {};

TableIndex::TableIndex(std::unique_ptr<State> state) : state_(std::move(state)) {}
TableIndex::~TableIndex() = default;

std::unique_ptr<TableIndex> TableIndex::open(Table&, std::shared_ptr<SharedFile>) {
  return nullptr;
}
std::unique_ptr<TableIndex> TableIndex::create(Table&, std::shared_ptr<SharedFile>) {
  return nullptr;
}
int TableIndex::tag_count() const {
  return 0;
}
TagInfo TableIndex::info(int) const {
  return {};
}
int TableIndex::find(std::string_view) const {
  return -1;
}
std::vector<std::optional<std::string>> TableIndex::keys(Table&) {
  return {};
}
void TableIndex::update(std::uint32_t, const std::vector<std::optional<std::string>>*,
                        const std::vector<std::optional<std::string>>&) {}
void TableIndex::create_tag(Table&, const TagInfo&, KeyFn, ForFn) {}
void TableIndex::rebuild(Table&) {}
void TableIndex::zap() {}
std::uint32_t TableIndex::first(int) {
  return 0;
}
std::uint32_t TableIndex::last(int) {
  return 0;
}
std::uint32_t TableIndex::next(int) {
  return 0;
}
std::uint32_t TableIndex::prev(int) {
  return 0;
}
bool TableIndex::sync(Table&, int, std::uint32_t) {
  return false;
}
std::pair<std::uint32_t, bool> TableIndex::seek(int, const std::string&, bool) {
  return {0, false};
}
std::string TableIndex::key_bytes(int, const KeyValue&) const {
  return {};
}

int Table::tag_count() const {
  return index_ ? index_->tag_count() : 0;
}
TagInfo Table::tag_info(int order) const {
  if (!index_ || order < 1 || order > index_->tag_count()) return {};
  return index_->info(order - 1);
}
int Table::find_tag(std::string_view name) const {
  return index_ ? index_->find(name) + 1 : 0;
}
void Table::create_tag(const std::string&, const std::string&, KeyFn, const std::string&, ForFn,
                       bool, bool) {
  Error e("Index creation is not available");
  e.subsystem("DBFCDX", 1003).gen(kGenUnsupported).file(path_);
  throw e;
}
bool Table::set_order(int order) {
  if (order < 0 || order > tag_count()) return false;
  order_ = order;
  return true;
}
bool Table::set_order(std::string_view name) {
  int order = find_tag(name);
  if (order == 0) return false;
  order_ = order;
  return true;
}
bool Table::seek(const KeyValue&, bool, bool) {
  return false;
}
void Table::for_each_key(int, const std::function<void(std::string_view, std::uint32_t)>&) {}
std::optional<std::string> Table::current_key(int) {
  return std::nullopt;
}
int Table::compare_keys(int, std::string_view a, std::string_view b) const {
  return a.compare(b);
}

}  // namespace xbase
