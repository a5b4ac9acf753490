// The production index of a table over the compound index bag: key evaluation through the key
// compiler, key maintenance at commit, tag navigation and seeks, and the Table members that
// expose them.
#include "xbase/table_index.h"

#include <map>

#include "platform/os_error.h"
#include "platform/path_lookup.h"
#include "xbase/cdx_index.h"
#include "xbase/cdx_key.h"
#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table_errors.h"

namespace xbase {

// Keeps a table's compound index bag in step with its records and walks it in tag order. open and
// create build a State holding the shared file, the bag, one compiled key per tag and cursors made
// on demand. keys() yields every tag's key bytes for the current record, and update() takes two
// such sets for one record, deleting and inserting only where a tag's bytes differ, inside one
// write scope. create_tag, rebuild and zap reshape the bag and drop every cached cursor, so later
// navigation, seeks and syncs start from fresh ones. The Table members at the end turn its 1-based
// orders into the 0-based tags used here.
struct TableIndex::State {
  std::shared_ptr<SharedFile> file;
  std::unique_ptr<CdxIndex> bag;
  std::vector<CompiledKey> keys;  // per tag; an empty key function: no evaluator
  std::vector<std::unique_ptr<CdxCursor>> cursors;

  // Cursors are made on first use per tag. The vector is grown to the tag count first because it
  // is emptied whenever the bag is reshaped, and keys may have gained a tag since. tag must be
  // below keys.size().
  CdxCursor& cursor(int tag) {
    if (cursors.size() < keys.size()) cursors.resize(keys.size());
    auto& c = cursors[std::size_t(tag)];
    if (!c) c = std::make_unique<CdxCursor>(*bag, tag);
    return *c;
  }
};

namespace {

// Builds, without throwing, the error for a tag whose key must be computed but that holds no
// compiled key; callers throw it.
Error no_evaluator(const std::string& path, const std::string& tag) {
  Error e("Index key of tag " + tag + " cannot be evaluated: no expression compiler");
  e.subsystem("DBFCDX", 1012).gen(kGenCorruption).file(path).arg(tag);
  return e;
}

// Without a compiler the key type is taken from the expression's shape: a bare field has the
// field's type, anything else is taken as character. Enough to read and walk the tags.
char guess_key_type(Table& table, const CdxTagInfo& info) {
  // field_pos gives 0 when the expression is not a bare field name, e.g. UPPER(NAME), which is
  // then taken as character; a bare field NUM of type N gives 'N'.
  int pos = table.field_pos(info.key_expr);
  if (pos == 0) return 'C';
  char t = table.field_type(pos);
  // Every numeric-like field type shares the one numeric key form; dates and logicals keep their
  // own.
  if (t == 'N' || t == 'F' || t == 'I' || t == 'B' || t == 'Y') return 'N';
  if (t == 'D' || t == 'L') return t;
  return 'C';
}

// Key bytes of a value for a tag of this description.
std::string stored_key(const CdxTagInfo& t, const KeyValue& value) {
  // Dispatches on the tag's key type, not the value's: a date tag given a non-date value stores
  // its number in numeric form, and a numeric-form tag given a date stores the date converted to a
  // double.
  switch (t.key_type) {
    case 'C':
      return cdx_character_key(value.text, t.key_length);
    case 'D':
      return value.type == 'D' ? cdx_date_key(value.date) : cdx_numeric_key(value.number);
    case 'L':
      return cdx_logical_key(value.logical);
    default:
      return cdx_numeric_key(value.type == 'D' ? double(value.date) : value.number);
  }
}

}  // namespace

TableIndex::TableIndex(std::unique_ptr<State> state) : state_(std::move(state)) {}
TableIndex::~TableIndex() = default;

// The bag calls key_type_of for each tag while it reads its tag headers; the evaluators compiled
// there are then lined up by tag position.
std::unique_ptr<TableIndex> TableIndex::open(Table& table, std::shared_ptr<SharedFile> file) {
  auto state = std::make_unique<State>();
  state->file = std::move(file);
  std::map<std::string, CompiledKey> compiled;
  const KeyCompiler& compiler = key_compiler();
  // Key types are decided on the blank phantom record, as the runtime does.
  table.eof_ = true;
  // Leaves the table at end of file on a blank record, so every key evaluated during the open sees
  // empty fields.
  table.blank_record();
  // With a compiler, the compiled pair is kept under the tag's name and the type is that of the
  // key on the blank record; without one nothing is kept and the type comes from guess_key_type.
  auto key_type_of = [&](const CdxTagInfo& info) -> char {
    if (!compiler) return guess_key_type(table, info);
    CompiledKey c = compiler(info.key_expr, info.for_expr);
    KeyValue v = c.key(table);
    compiled[info.name] = std::move(c);
    return v.type;
  };
  state->bag = CdxIndex::open(state->file->file(), table.shared_, key_type_of);
  // A tag with no compiled entry (every tag when there is no compiler) gets an empty CompiledKey.
  // It can still be walked, and synced by scanning, but keys(), rebuild() and Table::current_key
  // throw for it.
  for (int i = 0; i < state->bag->tag_count(); ++i) {
    auto it = compiled.find(state->bag->tag(i).name);
    state->keys.push_back(it == compiled.end() ? CompiledKey{} : it->second);
  }
  return std::unique_ptr<TableIndex>(new TableIndex(std::move(state)));
}

// A new bag starts with no tags and no evaluators; tags come only through create_tag.
std::unique_ptr<TableIndex> TableIndex::create(Table& table, std::shared_ptr<SharedFile> file) {
  auto state = std::make_unique<State>();
  state->file = std::move(file);
  state->bag = CdxIndex::create(state->file->file(), table.shared_);
  return std::unique_ptr<TableIndex>(new TableIndex(std::move(state)));
}

int TableIndex::tag_count() const {
  return state_->bag->tag_count();
}

TagInfo TableIndex::info(int tag) const {
  const CdxTagInfo& t = state_->bag->tag(tag);
  return {t.name, t.key_expr, t.for_expr, t.unique, t.descending, t.key_type, t.key_length};
}

// Bag positions start at 0, and an absent name gives -1; Table::find_tag adds one to turn that
// into an order, or 0.
int TableIndex::find(std::string_view name) const {
  return state_->bag->find_tag(name);
}

std::string TableIndex::key_bytes(int tag, const KeyValue& value) const {
  return stored_key(state_->bag->tag(tag), value);
}

// Scans in tag order, so when tags 0 and 2 both lack evaluators it answers 0.
int TableIndex::tag_without_evaluator() const {
  for (std::size_t i = 0; i < state_->keys.size(); ++i)
    if (!state_->keys[i].key) return int(i);
  return -1;
}

// Gives one entry per tag, in tag order: nullopt when the FOR condition rejects the record,
// otherwise the key bytes. Evaluators run on the table's current buffer. The first tag without an
// evaluator ends the call with a throw, so no partial vector is returned.
std::vector<std::optional<std::string>> TableIndex::keys(Table& table) {
  std::vector<std::optional<std::string>> out;
  out.reserve(state_->keys.size());
  for (std::size_t i = 0; i < state_->keys.size(); ++i) {
    const CompiledKey& c = state_->keys[i];
    if (!c.key) throw no_evaluator(state_->file->path(), state_->bag->tag(int(i)).name);
    if (c.condition && !c.condition(table)) {
      out.emplace_back();
      continue;
    }
    out.emplace_back(key_bytes(int(i), c.key(table)));
  }
  return out;
}

// before and after must have one entry per tag, in the same order. With before null, every present
// key of after is inserted, as for a new record. Otherwise unchanged tags are skipped and a
// changed tag loses its old entry before gaining the new one, so a record moving into or out of a
// FOR condition is only inserted or only deleted.
void TableIndex::update(std::uint32_t recno, const std::vector<std::optional<std::string>>* before,
                        const std::vector<std::optional<std::string>>& after) {
  bool any = false;
  // Stops at the first difference; when nothing changed no write scope is opened. With before
  // null, any is true once after has a tag, even one whose key is nullopt.
  for (std::size_t i = 0; i < after.size() && !any; ++i) any = !before || (*before)[i] != after[i];
  if (!any) return;
  CdxIndex::WriteScope scope(*state_->bag);
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::optional<std::string>* old = before ? &(*before)[i] : nullptr;
    if (old && *old == after[i]) continue;
    if (old && old->has_value()) state_->bag->delete_key(int(i), **old, recno);
    if (after[i]) state_->bag->insert_key(int(i), *after[i], recno);
  }
  // An exception from delete_key or insert_key skips this commit and leaves through the scope's
  // destructor.
  scope.commit();
}

namespace {

// Feeds a bulk build from the table's records, read straight into the table's buffer.
class RecordKeys : public CdxKeySource {
 public:
  // load reads record recno into the table's buffer; count is how many records are offered to the
  // build.
  RecordKeys(Table& table, CdxTagInfo info, const CompiledKey& key,
             std::function<void(std::uint32_t)> load, std::uint32_t count)
      : table_(table), info_(std::move(info)), key_(key), load_(std::move(load)), count_(count) {}
  std::uint32_t record_count() override { return count_; }
  // Answers false to leave the record out of the tag when its FOR condition fails; the bytes come
  // from stored_key with the copied tag description.
  bool key_of(std::uint32_t recno, std::string& key) override {
    load_(recno);
    if (key_.condition && !key_.condition(table_)) return false;
    key = stored_key(info_, key_.key(table_));
    return true;
  }

 private:
  Table& table_;
  CdxTagInfo info_;  // copied: the bag's own description is rewritten while it rebuilds
  // Refers to the evaluator held in State::keys, which must stay in place until the rebuild ends.
  const CompiledKey& key_;
  std::function<void(std::uint32_t)> load_;
  std::uint32_t count_;
};

}  // namespace

// Evaluates the new key once on a blank record to fix the tag's type and length. The bag then
// builds the tag from every record through the local key source.
void TableIndex::create_tag(Table& table, const TagInfo& spec, KeyFn key, ForFn condition) {
  CompiledKey compiled{std::move(key), std::move(condition)};
  table.eof_ = true;
  table.blank_record();
  KeyValue phantom = compiled.key(table);
  CdxTagInfo info;
  info.name = spec.name;
  info.key_expr = spec.key;
  info.for_expr = spec.condition;
  info.key_type = phantom.type;
  // The length follows the blank key. A character key whose blank text is 8 characters long gets
  // key_length 8, capped at kCdxMaxKeyLength; logical keys take 1 byte, and numeric and date keys
  // take 8.
  info.key_length = phantom.type == 'C' ? std::min<int>(int(phantom.text.size()), kCdxMaxKeyLength)
                    : phantom.type == 'L' ? 1
                                          : 8;
  info.unique = spec.unique;
  info.descending = spec.descending;
  // A zero length arises only for a character key whose blank value is empty text; the bag is
  // untouched when this throws.
  if (info.key_length == 0) {
    Error e("Invalid index key: the key of tag " + spec.name + " is empty");
    e.subsystem("DBFCDX", 1026).gen(kGenDataWidth).file(state_->file->path()).arg(spec.key);
    throw e;
  }
  // Looked up before the build so that, when a tag is replaced under the same name, its old
  // evaluator can be removed afterwards.
  int existing = state_->bag->find_tag(info.name);
  struct Source : CdxKeySource {
    Table& table;
    const CompiledKey& key;
    const CdxTagInfo& info;
    std::uint32_t count;
    Source(Table& t, const CompiledKey& k, const CdxTagInfo& i, std::uint32_t n)
        : table(t), key(k), info(i), count(n) {}
    std::uint32_t record_count() override { return count; }
    bool key_of(std::uint32_t recno, std::string& out) override {
      // Each call overwrites the table's position and buffer; Table::create_tag restores the
      // position after the build.
      table.recno_ = recno;
      table.eof_ = false;
      table.load_record();
      // Returning false leaves the record out of the tag.
      if (key.condition && !key.condition(table)) return false;
      KeyValue v = key.key(table);
      switch (info.key_type) {
        case 'C':
          // Cut or padded in place: the caller's buffer is reused from record to record.
          out.assign(v.text, 0, static_cast<std::size_t>(info.key_length));
          out.resize(static_cast<std::size_t>(info.key_length), ' ');
          break;
        case 'D':
          out = cdx_date_key(v.date);
          break;
        case 'L':
          out = cdx_logical_key(v.logical);
          break;
        default:
          out = cdx_numeric_key(v.number);
      }
      return true;
    }
  } source(table, compiled, info, table.record_count());
  state_->bag->create_tag(info, source);
  // The bag's tag set changed, so every cached cursor is dropped; State::cursor remakes them sized
  // to the new tag count.
  state_->cursors.clear();
  // A replaced tag's evaluator is erased, and the new evaluator is appended at the end of keys.
  if (existing >= 0) state_->keys.erase(state_->keys.begin() + existing);
  state_->keys.push_back(std::move(compiled));
}

// Rebuilds every tag from the records, with one RecordKeys per tag and one shared loader. Every
// evaluator is checked before the bag is touched, so a tag without one throws while the bag is
// still unchanged.
void TableIndex::rebuild(Table& table) {
  std::vector<std::unique_ptr<RecordKeys>> sources;
  std::vector<CdxKeySource*> per_tag;
  // Counted once, so every source offers the same records.
  std::uint32_t count = table.record_count();
  auto load = [&table](std::uint32_t recno) {
    table.recno_ = recno;
    table.eof_ = false;
    table.load_record();
  };
  for (std::size_t i = 0; i < state_->keys.size(); ++i) {
    if (!state_->keys[i].key)
      throw no_evaluator(state_->file->path(), state_->bag->tag(int(i)).name);
    sources.push_back(std::make_unique<RecordKeys>(table, state_->bag->tag(int(i)), state_->keys[i],
                                                   load, count));
    per_tag.push_back(sources.back().get());
  }
  state_->cursors.clear();
  state_->bag->rebuild(per_tag);
}

// Cursors are dropped first, so none refers to the emptied tags.
void TableIndex::zap() {
  state_->cursors.clear();
  state_->bag->zap();
}

// Each navigation call moves the tag's cached cursor and answers 0 when it runs off the tag. A
// later next or prev continues from where the previous call left that cursor.
std::uint32_t TableIndex::first(int tag) {
  CdxCursor& c = state_->cursor(tag);
  return c.first() ? c.recno() : 0;
}

std::uint32_t TableIndex::last(int tag) {
  CdxCursor& c = state_->cursor(tag);
  return c.last() ? c.recno() : 0;
}

std::uint32_t TableIndex::next(int tag) {
  CdxCursor& c = state_->cursor(tag);
  return c.next() ? c.recno() : 0;
}

std::uint32_t TableIndex::prev(int tag) {
  CdxCursor& c = state_->cursor(tag);
  return c.prev() ? c.recno() : 0;
}

// Returns at once when the cursor already sits on recno. A tag without an evaluator is scanned
// from its first entry. With an evaluator, a record outside the FOR condition has no entry and
// answers false; any other record is found by its key bytes, computed from the current buffer,
// together with its record number.
bool TableIndex::sync(Table& table, int tag, std::uint32_t recno) {
  CdxCursor& c = state_->cursor(tag);
  if (!c.eof() && c.recno() == recno) return true;
  const CompiledKey& k = state_->keys[std::size_t(tag)];
  if (!k.key) {
    // Without an evaluator, find the record by walking the tag.
    for (bool ok = c.first(); ok; ok = c.next())
      if (c.recno() == recno) return true;
    return false;
  }
  if (k.condition && !k.condition(table)) return false;
  return c.find(key_bytes(tag, k.key(table)), recno);
}

// Compares with the tag's prefix rule, so a sought key shorter than the stored key matches when it
// is a leading part of it. The answer is false when the cursor is past the end.
bool TableIndex::matches(int tag, const std::string& key) {
  CdxCursor& c = state_->cursor(tag);
  return !c.eof() && cdx_compare_prefix(state_->bag->tag(tag), c.key(), key) == 0;
}

// last asks for the last entry with the key instead of the first. The record is 0 when the cursor
// ends past the end, whatever found says.
std::pair<std::uint32_t, bool> TableIndex::seek(int tag, const std::string& key, bool last) {
  CdxCursor& c = state_->cursor(tag);
  bool found = c.seek(key, last);
  return {c.eof() ? 0 : c.recno(), found};
}

// ---- Table members over the index ------------------------------------------------------------

int Table::tag_count() const {
  return index_ ? index_->tag_count() : 0;
}

TagInfo Table::tag_info(int order) const {
  // order starts at 1; 0, an order past the last tag, or no bag gives an empty TagInfo.
  if (!index_ || order < 1 || order > index_->tag_count()) return {};
  return index_->info(order - 1);
}

int Table::find_tag(std::string_view name) const {
  // find answers -1 for a missing name, so an unknown tag gives 0, the same as having no bag; bag
  // tag 0 is order 1.
  return index_ ? index_->find(name) + 1 : 0;
}

// Order 0 is natural record order. Pending record changes are committed before the order changes.
bool Table::set_order(int order) {
  ensure_open();
  if (order < 0 || order > tag_count()) return false;
  commit();
  order_ = order;
  return true;
}

bool Table::set_order(std::string_view name) {
  int order = find_tag(name);
  if (order == 0) return false;
  return set_order(order);
}

// Refused before anything is created when no key evaluator is given. The current record is
// remembered, because the build moves the table, and it is restored on success and on failure.
void Table::create_tag(const std::string& name, const std::string& key_text, KeyFn key,
                       const std::string& for_text, ForFn condition, bool unique, bool descending) {
  require_writable("INDEX ON", false);
  commit();
  if (!key) {
    Error e("Invalid index key: no evaluator for " + key_text);
    e.subsystem("DBFCDX", 1026).gen(kGenArg).file(path_).arg(key_text);
    throw e;
  }
  // 0 stands for being at end of file.
  std::uint32_t here = eof_ ? 0 : recno_;
  if (!index_) {
    // The bag is created beside the table; from now on the table uses the structural-index
    // lock positions, so locks taken at the old positions are given up first.
    release_record_locks();
    // An empty file is created and closed, then reopened through open_shared_file for reading and
    // writing, exclusive for an exclusive table and shared otherwise.
    platform::File created;
    if (int rc = created.create(cdx_path_); rc != 0) throw create_error(cdx_path_, rc);
    created.close();
    int os = 0;
    auto access = platform::OpenAccess::kReadWrite;
    auto share = shared_ ? platform::OpenShare::kShared : platform::OpenShare::kExclusive;
    auto file = open_shared_file(cdx_path_, access, share, &os);
    if (!file) {
      Error e("Open error");
      e.subsystem("DBFCDX", 1001).gen(kGenOpen).os(os).file(cdx_path_);
      throw e;
    }
    index_ = TableIndex::create(*this, std::move(file));
    vfpx_ = true;
    index_missing_ = false;
  }
  TagInfo spec;
  spec.name = name;
  spec.key = key_text;
  spec.condition = for_text;
  spec.unique = unique;
  spec.descending = descending;
  try {
    // On failure the position is restored, or the table is set at end of file, before the error
    // passes on; a bag created above stays.
    index_->create_tag(*this, spec, std::move(key), std::move(condition));
  } catch (...) {
    if (here)
      go_to(here);
    else
      set_eof();
    throw;
  }
  // The header's structural-index flag: at close for an exclusive table; at once, under the header
  // lock, for a shared one, whose header we never write otherwise except when appending.
  if (!shared_) {
    header_dirty_ = true;
  } else if ((header_.raw[28] & 0x01) == 0) {
    std::uint64_t head = lock_offset_header();
    if (dbf_->lock(this, head, 1, platform::LockKind::kExclusive, platform::LockWait::kWait) == 0) {
      try {
        write_header(count_from_size());
      } catch (...) {
        // The header lock is released on both paths before control leaves.
        dbf_->unlock(this, head, 1);
        throw;
      }
      dbf_->unlock(this, head, 1);
    }
  }
  // With no remembered record, the table goes to the top of the current order.
  if (here)
    go_to(here);
  else
    go_top();
}

// Needs a controlling order. Character values are cut to the key length but not padded, so AN on a
// NAME tag seeks any key that starts with AN; other types go through key_bytes. From the entry
// reached, records that fail visible() are skipped in the seek's direction, and found is checked
// again on the record finally reached.
bool Table::seek(const KeyValue& value, bool soft, bool last) {
  ensure_open();
  commit();
  if (order_ == 0) {
    Error e("No controlling order for a seek");
    e.subsystem("DBFCDX", 1020).gen(kGenNoOrder).file(path_);
    throw e;
  }
  int tag = order_ - 1;
  TagInfo info = index_->info(tag);
  std::string key;
  if (info.key_type == 'C') {
    key = value.text.substr(0, std::size_t(info.key_length));  // a shorter key matches a prefix
  } else {
    key = index_->key_bytes(tag, value);
  }
  auto [r, found] = index_->seek(tag, key, last);
  bof_ = false;
  // Example: records 1 and 2 both hold ANA and record 1 is deleted and hidden. The seek reaches 1,
  // skips to 2, and matches still holds, so the result is found at record 2.
  while (r != 0) {
    recno_ = r;
    eof_ = false;
    load_record();
    if (!eof_ && visible()) break;
    r = last ? index_->prev(tag) : index_->next(tag);
  }
  if (r == 0) {
    set_eof();
    return false;
  }
  // The record reached after skipping hidden ones must still carry the key sought.
  if (found) found = index_->matches(tag, key);
  // A soft seek that failed stays on the following record; a hard seek goes to end of file.
  if (!found && !soft) set_eof();
  return found;
}

void Table::for_each_key(int order,
                         const std::function<void(std::string_view, std::uint32_t)>& visit) {
  if (!index_ || order < 1 || order > index_->tag_count() || !visit) return;
  // A private cursor leaves the index's cached navigation cursor where it was.
  CdxCursor cursor(index_->state_->bag.operator*(), order - 1);
  bool descending = index_->info(order - 1).descending;
  // Stored order is ascending; a descending tag's cursor walks it from the end.
  for (bool ok = descending ? cursor.last() : cursor.first(); ok;
       ok = descending ? cursor.prev() : cursor.next())
    visit(cursor.key(), cursor.recno());
}

// Key bytes of the current buffer for one order. The result is nullopt outside the FOR condition
// or for an invalid order; it throws for a tag with no evaluator.
std::optional<std::string> Table::current_key(int order) {
  ensure_open();
  if (!index_ || order < 1 || order > index_->tag_count()) return std::nullopt;
  const CompiledKey& k = index_->state_->keys[std::size_t(order - 1)];
  if (!k.key) throw no_evaluator(cdx_path_, index_->info(order - 1).name);
  if (k.condition && !k.condition(*this)) return std::nullopt;
  return index_->key_bytes(order - 1, k.key(*this));
}

int Table::compare_keys(int order, std::string_view a, std::string_view b) const {
  // Without a usable order the bytes compare as plain strings; otherwise they compare by the tag's
  // own rule.
  if (!index_ || order < 1 || order > index_->tag_count()) return a.compare(b);
  return cdx_compare(index_->state_->bag->tag(order - 1), a, b);
}

}  // namespace xbase
