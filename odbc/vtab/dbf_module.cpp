// SQLite virtual-table callbacks over TableSource.
#include "odbc/vtab/dbf_module.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include "odbc/sql/translator.h"
#include "xbase/codepage.h"
#include "xbase/error.h"

namespace odbc::vtab {
namespace {

// Records by the normalised value of one column, for equality lookups (see hash_key).
using ColumnHash = std::unordered_map<std::string, std::vector<std::uint32_t>>;

// One instance per virtual table. The SQLite base comes first so that table_of can static_cast the
// pointer SQLite hands back. The TableSource is owned here; context is shared and is not deleted
// here.
struct DbfVtab : sqlite3_vtab {
  ModuleContext* context = nullptr;
  std::unique_ptr<TableSource> source;
  bool in_change = false;                      // between xBegin and xCommit/xRollback
  std::unordered_map<int, ColumnHash> hashes;  // built on first use, dropped at any change
  // Compared with context->statement: when the counter has moved on, hash_of drops every hash
  // before using any, so a hash lives at most one statement.
  std::uint64_t hashes_statement = 0;          // the context's statement they were built in
  // filter refreshes the source once per statement by comparing this with the context's counter.
  std::uint64_t read_statement = 0;            // the context's statement last read for
};

// Walks either a range of record numbers, from recno to last, or a list of candidates from a hash
// lookup, with pos indexing list. recno always holds the current record for column and rowid.
struct DbfCursor : sqlite3_vtab_cursor {
  std::uint32_t recno = 0;
  // A scan with recno 1 and last 0 is empty from the start, because eof tests recno > last.
  std::uint32_t last = 0;  // the scan ends after this record
  bool listed = false;     // walking `list` instead of a range of record numbers
  std::vector<std::uint32_t> list;
  std::size_t pos = 0;
};

// idxNum values: 0 is a full scan, 1 is a lookup by record number, and kHashIndex + n is a hash
// lookup on column n, so column 3 gives 1003.
constexpr int kHashIndex = 1000;  // idxNum of a lookup through the hash of column idxNum - 1000

// The type check is needed because strchr also finds the terminating NUL, so a zero type would
// otherwise count as numeric.
bool numeric_type(char type) {
  return type && std::strchr("NFIBYL", type) != nullptr;
}
// Memo (M) and other types are never hashed, so an equality on them falls back to a full scan.
bool hashable_type(char type) {
  return type && std::strchr("CDNFIBYL", type) != nullptr;
}

// A key under which every value equal to this one (in either dialect's comparison) files: numbers
// by value, text without trailing blanks and upper-cased. Lookups return a superset and SQLite
// checks the constraint again on each row, so a coarse key is safe; a value that cannot be keyed
// gives nullopt.
std::optional<std::string> text_key(std::string_view utf8) {
  // When the text cannot be converted to code page 1252 the raw UTF-8 bytes are keyed instead, so
  // a key is still produced.
  auto bytes = xbase::utf8_to_cp1252(utf8);
  std::string t = bytes ? *bytes : std::string(utf8);
  // For all-blank or empty text, find_last_not_of returns npos and npos + 1 wraps to 0, so
  // everything is erased and the key is just "T".
  t.erase(t.find_last_not_of(' ') + 1);
  return "T" + xbase::eswin::upper(t);
}
std::optional<std::string> number_key(double d) {
  char buf[40];
  // %.17g keeps enough digits to tell doubles apart, and integer 5 and real 5.0 both give "N5".
  // The d == 0 test maps -0.0 to 0.0, so both zeros file under "N0".
  std::snprintf(buf, sizeof buf, "N%.17g", d == 0 ? 0.0 : d);
  return std::string(buf);
}
std::optional<std::string> hash_key(const Cell& cell) {
  switch (cell.kind) {
    case Cell::kInteger:
      // Integers go through double so they meet reals of the same value. Integers beyond 2^53 may
      // share a key, which only widens the candidate set.
      return number_key(static_cast<double>(cell.integer));
    case Cell::kReal:
      return number_key(cell.real);
    case Cell::kText:
      return text_key(cell.text);
    default:
      // NULL and blob values get no key, and hash_of leaves such records out of the hash.
      return std::nullopt;
  }
}
// The key of a lookup argument, or nullopt when the comparison may convert it (a text compared
// with a number column or the reverse): then the cursor scans everything.
std::optional<std::string> argument_key(const Column& column, sqlite3_value* v) {
  int type = sqlite3_value_type(v);
  bool numeric = numeric_type(column.type);
  // A number looked up in a numeric column is keyed by value, just as the records were.
  if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && numeric)
    return number_key(sqlite3_value_double(v));
  if (type == SQLITE_TEXT && !numeric) {
    return text_key(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                     static_cast<size_t>(sqlite3_value_bytes(v))));
  }
  // For example, text '5' against an N column gives nullopt, and filter falls back to a full scan.
  return std::nullopt;
}

DbfVtab* table_of(sqlite3_vtab* v) {
  return static_cast<DbfVtab*>(v);
}
DbfVtab* table_of(sqlite3_vtab_cursor* c) {
  return static_cast<DbfVtab*>(c->pVtab);
}

// Frees any earlier message so that repeated failures do not pile up. Callers return its
// SQLITE_ERROR directly.
int fail(sqlite3_vtab* v, const char* message) {
  sqlite3_free(v->zErrMsg);
  v->zErrMsg = sqlite3_mprintf("%s", message);
  return SQLITE_ERROR;
}

// Removes one matching pair of outer quotes and undoubles the quotes inside: 'a''b' gives a'b,
// because at the first of the two quotes one is kept and the index skips the second. Unquoted text
// is returned as it is.
std::string unquote(const char* arg) {
  std::string s = arg ? arg : "";
  if (s.size() >= 2 && (s.front() == '\'' || s.front() == '"') && s.back() == s.front()) {
    char q = s.front();
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      out += s[i];
      if (s[i] == q && s[i + 1] == q) ++i;
    }
    return out;
  }
  return s;
}

// Double-quotes an identifier and doubles any embedded double quote.
std::string quote_name(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Serves both xCreate and xConnect. argv[3] is the first argument after the module, database and
// table names, which is the file path.
int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error) {
  auto* context = static_cast<ModuleContext*>(aux);
  if (argc < 4) {
    *error = sqlite3_mprintf("dbf: missing file name");
    return SQLITE_ERROR;
  }
  auto table = std::make_unique<DbfVtab>();
  table->context = context;
  try {
    // The opener may throw xbase::Error, which is reported through *error.
    table->source = context->opener(unquote(argv[3]));
  } catch (const xbase::Error& e) {
    *error = sqlite3_mprintf("%s", e.what());
    return SQLITE_ERROR;
  }
  // SQLite ignores the table name in this declaration, so a fixed name is used.
  std::string decl = "CREATE TABLE x(";
  for (const Column& c : table->source->columns()) {
    decl += quote_name(c.name) + " " + declared_type(c);
    // Character and memo columns take the configured collation, so SQLite's comparisons and sorts
    // on them follow it.
    if ((c.type == 'C' || c.type == 'M') && !context->collation.empty())
      decl += " COLLATE " + context->collation;
    decl += ", ";
  }
  // The hidden deleted mark is declared last, at index columns.size(), which column and update
  // rely on.
  decl += std::string(sql::kDeletedColumn) + " HIDDEN LOGICAL)";
  int rc = sqlite3_declare_vtab(db, decl.c_str());
  if (rc != SQLITE_OK) {
    *error = sqlite3_mprintf("dbf: cannot declare %s", decl.c_str());
    return rc;
  }
  *out = table.release();
  return SQLITE_OK;
}

// Also serves as xDestroy, so dropping the table leaves the file in place. A change still open is
// rolled back before the table is freed.
int disconnect(sqlite3_vtab* v) {
  DbfVtab* t = table_of(v);
  if (t->in_change) t->source->rollback();
  delete t;
  return SQLITE_OK;
}

int best_index(sqlite3_vtab* v, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    // Column -1 is the rowid, which is the record number. filter returns exactly that record or
    // nothing, so SQLite may omit its own check.
    if (c.usable && c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
      info->idxNum = 1;
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 1;
      info->estimatedCost = 1;
      info->estimatedRows = 1;
      info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
      return SQLITE_OK;
    }
  }
  const auto& columns = table_of(v)->source->columns();
  double rows = table_of(v)->source->record_count();
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    // A constant is looked up once: one scan costs less than building the hash first.
    sqlite3_value* constant = nullptr;
    // When the right-hand value is known at planning time, the constraint is not offered as a hash
    // lookup. The loop moves on to other constraints and may end on a full scan.
    if (c.usable && c.op == SQLITE_INDEX_CONSTRAINT_EQ &&
        sqlite3_vtab_rhs_value(info, i, &constant) == SQLITE_OK)
      continue;
    // The column bound excludes the hidden deleted column and any index outside the declared
    // columns.
    if (c.usable && c.iColumn >= 0 && c.iColumn < static_cast<int>(columns.size()) &&
        c.op == SQLITE_INDEX_CONSTRAINT_EQ && hashable_type(columns[c.iColumn].type)) {
      info->idxNum = kHashIndex + c.iColumn;
      info->aConstraintUsage[i].argvIndex = 1;
      info->aConstraintUsage[i].omit = 0;  // the lookup gives candidates; SQLite checks each
      // Hashing is priced well below a scan: 10000 records cost 102 this way against 10010 for a
      // full scan.
      info->estimatedCost = rows / 100 + 2;
      info->estimatedRows = 10;
      return SQLITE_OK;
    }
  }
  info->idxNum = 0;
  info->estimatedRows = static_cast<sqlite3_int64>(rows);
  info->estimatedCost = rows + 10;
  return SQLITE_OK;
}

int open_cursor(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  *out = new DbfCursor();
  return SQLITE_OK;
}

int close_cursor(sqlite3_vtab_cursor* c) {
  delete static_cast<DbfCursor*>(c);
  return SQLITE_OK;
}

// Moves to the first visible record at or after the cursor's position.
void skip_hidden(DbfCursor* c) {
  DbfVtab* t = table_of(c);
  if (c->listed) {
    while (c->pos < c->list.size() && !t->context->show_deleted &&
           t->source->deleted(c->list[c->pos]))
      ++c->pos;
    c->recno = c->pos < c->list.size() ? c->list[c->pos] : 0;
    return;
  }
  // With show_deleted set, every record in the range is visible, so nothing is skipped.
  if (t->context->show_deleted) return;
  while (c->recno <= c->last && t->source->deleted(c->recno)) ++c->recno;
}

// Builds the hash by decoding every record of the column, so it costs one full read. A decode
// failure throws xbase::Error up to filter. The returned reference stays valid until the next
// clear.
const ColumnHash& hash_of(DbfVtab* t, int column) {
  // A new statement may follow changes made by others, so every cached hash is dropped.
  if (t->hashes_statement != t->context->statement) {
    t->hashes.clear();
    t->hashes_statement = t->context->statement;
  }
  auto it = t->hashes.find(column);
  if (it != t->hashes.end()) return it->second;
  ColumnHash hash;
  const Column& c = t->source->columns()[column];
  std::uint32_t count = t->source->record_count();
  for (std::uint32_t r = 1; r <= count; ++r) {
    if (auto key = hash_key(decode_field(c, t->source->get(r, column), t->context->codec)))
      hash[*key].push_back(r);
  }
  return t->hashes.emplace(column, std::move(hash)).first->second;
}

int filter(sqlite3_vtab_cursor* cursor, int index, const char*, int argc, sqlite3_value** argv) {
  auto* c = static_cast<DbfCursor*>(cursor);
  DbfVtab* t = table_of(cursor);
  // Refreshes the source once per statement, so later filters within that statement, such as a
  // join's inner loop, reuse what was read.
  if (t->read_statement != t->context->statement) {
    t->read_statement = t->context->statement;
    t->source->refresh();
  }
  std::uint32_t count = t->source->record_count();
  c->listed = false;
  // A lookup argument that cannot be keyed skips this branch. Because index is not 1, it then
  // falls to the full scan below.
  if (index >= kHashIndex && argc == 1) {
    int column = index - kHashIndex;
    if (auto key = argument_key(t->source->columns().at(column), argv[0])) {
      try {
        const ColumnHash& hash = hash_of(t, column);
        auto found = hash.find(*key);
        // Copies the candidate list, so a later clear of the hashes by update or begin cannot
        // leave the cursor pointing at freed memory.
        c->list = found == hash.end() ? std::vector<std::uint32_t>() : found->second;
      } catch (const xbase::Error& e) {
        return fail(cursor->pVtab, e.what());
      }
      c->listed = true;
      c->pos = 0;
      skip_hidden(c);
      return SQLITE_OK;
    }
  }
  // A non-integer or out-of-range record number yields an empty scan: with 5 records, rowid = 7
  // sets recno 1 and last 0.
  if (index == 1 && argc == 1) {
    sqlite3_int64 recno = sqlite3_value_int64(argv[0]);
    bool valid =
        sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER && recno >= 1 && recno <= count;
    c->recno = valid ? static_cast<std::uint32_t>(recno) : 1;
    c->last = valid ? c->recno : 0;
  } else {
    c->recno = 1;
    // Full scan from record 1 to the count read after the refresh.
    c->last = count;
  }
  skip_hidden(c);
  return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* cursor) {
  auto* c = static_cast<DbfCursor*>(cursor);
  if (c->listed)
    ++c->pos;
  else
    ++c->recno;
  skip_hidden(c);
  return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* cursor) {
  auto* c = static_cast<DbfCursor*>(cursor);
  // The end condition matches each mode: list position past its size, or record number past last.
  return c->listed ? c->pos >= c->list.size() : c->recno > c->last;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the Cell may be destroyed after the call.
void result(sqlite3_context* ctx, const Cell& cell) {
  switch (cell.kind) {
    case Cell::kNull:
      sqlite3_result_null(ctx);
      break;
    case Cell::kInteger:
      sqlite3_result_int64(ctx, cell.integer);
      break;
    case Cell::kReal:
      sqlite3_result_double(ctx, cell.real);
      break;
    case Cell::kText:
      // Without a length SQLite keeps the terminator with its copy, so a statement that hands
      // the value on (INSERT ... SELECT, UPDATE) reads it as text without copying it again. A
      // text holding a NUL byte needs its length.
      sqlite3_result_text(ctx, cell.text.c_str(),
                          std::memchr(cell.text.data(), 0, cell.text.size())
                              ? static_cast<int>(cell.text.size())
                              : -1,
                          SQLITE_TRANSIENT);
      break;
    case Cell::kBlob:
      // The blob's bytes are kept in the Cell's text buffer.
      sqlite3_result_blob(ctx, cell.text.data(), static_cast<int>(cell.text.size()),
                          SQLITE_TRANSIENT);
      break;
  }
}

int column(sqlite3_vtab_cursor* cursor, sqlite3_context* ctx, int i) {
  auto* c = static_cast<DbfCursor*>(cursor);
  DbfVtab* t = table_of(cursor);
  const auto& columns = t->source->columns();
  try {
    // The index one past the real columns is the hidden deleted mark.
    if (i == static_cast<int>(columns.size())) {
      sqlite3_result_int(ctx, t->source->deleted(c->recno) ? 1 : 0);
      return SQLITE_OK;
    }
    // An UPDATE leaves the columns it does not assign unread and unwritten.
    if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;
    result(ctx, decode_field(columns[i], t->source->get(c->recno, i), t->context->codec));
  } catch (const xbase::Error& e) {
    // The error is set on the result, which fails the statement. SQLite expects xColumn to return
    // SQLITE_OK in that case.
    sqlite3_result_error(ctx, e.what(), -1);
  }
  return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* out) {
  *out = static_cast<DbfCursor*>(cursor)->recno;
  return SQLITE_OK;
}

// Converts a value supplied by SQLite into a Cell for encode_field. A zero-length blob may have
// null data, which gives an empty blob.
Cell cell_of(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      return Cell::of(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
      return Cell::of_real(sqlite3_value_double(v));
    case SQLITE_TEXT:
      return Cell::of_text(std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                       sqlite3_value_bytes(v)));
    case SQLITE_BLOB: {
      Cell c;
      c.kind = Cell::kBlob;
      const void* data = sqlite3_value_blob(v);
      if (data) c.text.assign(static_cast<const char*>(data), sqlite3_value_bytes(v));
      return c;
    }
    default:
      return Cell::null();
  }
}

// xUpdate arguments follow SQLite's convention: a single argument is a delete of record argv[0].
// Otherwise argv[0] is the old rowid, or NULL for an insert, argv[1] is the new rowid, and then
// come the columns followed by the hidden mark.
int update(sqlite3_vtab* v, int argc, sqlite3_value** argv, sqlite3_int64* new_rowid) {
  DbfVtab* t = table_of(v);
  // Any change can move records between keys, so the hashes are dropped first.
  t->hashes.clear();
  TableSource& source = *t->source;
  const auto& columns = source.columns();
  try {
    if (!t->in_change) return fail(v, "dbf: change outside a transaction");
    if (argc == 1) {
      // A delete only sets the deleted mark. The record stays, so the numbers of the other records
      // do not shift.
      source.set_deleted(static_cast<std::uint32_t>(sqlite3_value_int64(argv[0])), true);
      return SQLITE_OK;
    }
    // The expected count is the declared columns plus the two rowids plus the hidden column.
    if (argc != static_cast<int>(columns.size()) + 3)
      return fail(v, "dbf: unexpected column count");
    const bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
    std::uint32_t recno;
    if (insert) {
      if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
        return fail(v, "record numbers cannot be assigned");
      // The source chooses the new record number, which SQLite then uses as the rowid.
      recno = source.append();
      *new_rowid = recno;
    } else {
      recno = static_cast<std::uint32_t>(sqlite3_value_int64(argv[0]));
      if (sqlite3_value_int64(argv[1]) != recno) return fail(v, "record numbers cannot be changed");
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      sqlite3_value* value = argv[2 + i];
      // Columns an UPDATE did not assign are neither encoded nor written.
      if (!insert && sqlite3_value_nochange(value)) continue;
      std::string bytes = encode_field(columns[i], cell_of(value), t->context->codec);
      // An update writes a field only when its encoded bytes differ from what is stored, while an
      // insert writes every field.
      if (insert || bytes != source.get(recno, i)) source.put(recno, i, bytes);
    }
    sqlite3_value* mark = argv[2 + columns.size()];
    // A NULL or unassigned mark leaves the deleted state as it is, so an insert without the hidden
    // column gives a live record.
    if (sqlite3_value_type(mark) != SQLITE_NULL && !sqlite3_value_nochange(mark)) {
      bool deleted = sqlite3_value_int(mark) != 0;
      if (deleted != source.deleted(recno)) source.set_deleted(recno, deleted);
    }
    return SQLITE_OK;
  } catch (const xbase::Error& e) {
    return fail(v, e.what());
  }
}

int begin(sqlite3_vtab* v) {
  DbfVtab* t = table_of(v);
  t->hashes.clear();  // other users may have changed the table since
  try {
    t->source->begin();
    // in_change is set only after the source's begin succeeds, so a failed begin leaves update
    // refusing changes.
    t->in_change = true;
    return SQLITE_OK;
  } catch (const xbase::Error& e) {
    return fail(v, e.what());
  }
}

// The writing happens here rather than in xCommit: SQLite ignores what xCommit returns, while a
// failing xSync rolls the transaction back and fails the statement.
int sync(sqlite3_vtab* v) {
  // Writes the change to the source and ends it, so the later xCommit finds nothing left to do.
  DbfVtab* t = table_of(v);
  if (!t->in_change)
    return SQLITE_OK;  // also called without xBegin, e.g. after CREATE VIRTUAL TABLE
  try {
    t->source->commit();
    t->in_change = false;
    return SQLITE_OK;
  } catch (const xbase::Error& e) {
    return fail(v, e.what());
  }
}

// Runs the commit only when xSync did not. in_change is cleared before the attempt, and a failure
// is rolled back silently because SQLite ignores the return value.
int commit(sqlite3_vtab* v) {
  DbfVtab* t = table_of(v);
  if (t->in_change) {  // a transaction that skipped xSync
    t->in_change = false;
    try {
      t->source->commit();
    } catch (const xbase::Error&) {
      t->source->rollback();
    }
  }
  return SQLITE_OK;
}

int rollback(sqlite3_vtab* v) {
  DbfVtab* t = table_of(v);
  t->hashes.clear();
  // Without an open change there is nothing to undo, though the hashes are still dropped.
  if (!t->in_change) return SQLITE_OK;
  t->in_change = false;
  try {
    t->source->rollback();
    return SQLITE_OK;
  } catch (const xbase::Error& e) {
    return fail(v, e.what());
  }
}

// Statement-level undo inside a longer transaction.
template <void (TableSource::*Op)(int)>
int savepoint_op(sqlite3_vtab* v, int n) {
  DbfVtab* t = table_of(v);
  t->hashes.clear();
  if (!t->in_change) return SQLITE_OK;
  try {
    (t->source.get()->*Op)(n);
    return SQLITE_OK;
  } catch (const xbase::Error& e) {
    return fail(v, e.what());
  }
}

sqlite3_module make_module() {
  sqlite3_module m{};
  // Version 2 is what makes SQLite call xSavepoint, xRelease and xRollbackTo.
  m.iVersion = 2;
  // Create and connect are the same, so CREATE VIRTUAL TABLE opens an existing file and makes
  // nothing new.
  m.xCreate = connect;
  m.xConnect = connect;
  m.xBestIndex = best_index;
  m.xDisconnect = disconnect;
  m.xDestroy = disconnect;
  m.xOpen = open_cursor;
  m.xClose = close_cursor;
  m.xFilter = filter;
  m.xNext = next;
  m.xEof = eof;
  m.xColumn = column;
  m.xRowid = rowid;
  m.xUpdate = update;
  m.xBegin = begin;
  m.xSync = sync;
  m.xCommit = commit;
  m.xRollback = rollback;
  m.xSavepoint = savepoint_op<&TableSource::savepoint>;
  m.xRelease = savepoint_op<&TableSource::release>;
  m.xRollbackTo = savepoint_op<&TableSource::rollback_to>;
  return m;
}

// Static storage keeps the module's address valid for as long as the connection uses it.
const sqlite3_module kModule = make_module();

// Text is upper-cased in code page 1252 when it converts, and as raw bytes otherwise.
std::string to_1252_or_bytes(const void* data, int size) {
  std::string_view text(static_cast<const char*>(data), static_cast<size_t>(size));
  auto converted = xbase::utf8_to_cp1252(text);
  return xbase::eswin::upper(converted ? *converted : std::string(text));
}

// Both sides are converted and upper-cased before being compared with xbase::eswin::compare.
int compare_case_insensitive(void*, int na, const void* a, int nb, const void* b) {
  return xbase::eswin::compare(to_1252_or_bytes(a, na), to_1252_or_bytes(b, nb));
}

}  // namespace

int register_dbf_module(sqlite3* db, ModuleContext* context) {
  // The collation is registered first, and its error code is returned before the module is
  // registered.
  int rc = sqlite3_create_collation(db, kCaseInsensitiveCollation, SQLITE_UTF8, nullptr,
                                    compare_case_insensitive);
  if (rc != SQLITE_OK) return rc;
  // context becomes the aux pointer that connect receives, so it must outlive every table of this
  // connection.
  return sqlite3_create_module(db, "dbf", &kModule, context);
}

// The path is single-quoted with embedded quotes doubled, and unquote in connect reverses this:
// O'Neil.dbf becomes 'O''Neil.dbf' and then O'Neil.dbf again.
std::string create_table_sql(const std::string& name, const std::string& path) {
  std::string quoted_path = "'";
  for (char c : path) quoted_path += c == '\'' ? std::string("''") : std::string(1, c);
  return "CREATE VIRTUAL TABLE " + quote_name(name) + " USING dbf(" + quoted_path + "')";
}

}  // namespace odbc::vtab
