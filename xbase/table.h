// One open DBF table with its memo file and production index, as the runtime's DBFCDX driver
// keeps it: record buffer, navigation in natural or tag order (deleted records hidden when the
// settings say so), typed field access, appends, deletion marks, record and file locks at the
// runtime's positions, pack, zap and append-from. Locks are single attempts; retry loops belong
// to the callers. Aliases and work areas live in work_areas.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/date.h"
#include "xbase/dbf_header.h"
#include "xbase/fpt_file.h"
#include "xbase/lock_registry.h"
#include "xbase/table_keys.h"

namespace xbase {

class TableIndex;

// Tag description as the table reports it.
struct TagInfo {
  std::string name;
  std::string key;  // empty past the last tag
  std::string condition;
  bool unique = false;
  bool descending = false;
  char key_type = 'C';
  int key_length = 0;
};

class Table {
 public:
  // Opens a table file (the ".dbf" extension is added when the name has none). Shared or
  // exclusive use; read-only when asked. The memo file must open with it; "<name>.cdx" beside it
  // opens as the production index. Throws xbase::Error: os code 32 when another user holds a
  // conflicting mode (the caller sets the network-error flag), 2 when missing, corruption for a
  // damaged file.
  static std::unique_ptr<Table> open(const std::string& path, bool shared, bool read_only = false);

  // Creates a new table (and its memo file when it has memo fields), empty, exactly as the runtime
  // lays it out; replaces an existing file that nobody holds. Throws xbase::Error.
  static void create(const std::string& path, const std::vector<FieldSpec>& fields);

  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Commits, releases locks, finishes the header of an exclusive session. Further use throws.
  void close();
  bool is_open() const { return open_; }

  // Structure; positions start at 1.
  const std::string& path() const { return path_; }
  bool shared() const { return shared_; }
  bool read_only() const { return read_only_; }
  int field_count() const { return int(header_.fields.size()); }
  const DbfField& field(int pos) const;
  const std::string& field_name(int pos) const { return field(pos).name; }
  int field_pos(std::string_view name) const;  // any case; 0 when absent
  char field_type(int pos) const { return field(pos).type; }
  int field_width(int pos) const { return field(pos).length; }
  int field_decimals(int pos) const { return field(pos).decimals; }
  int header_length() const { return header_.header_length; }
  int record_length() const { return header_.record_length; }
  const DbfHeader& header() const { return header_; }
  bool has_memo_file() const { return memo_ != nullptr; }

  // Navigation: in the controlling tag's order when one is selected, else in record order.
  void go_top();
  void go_bottom();
  void skip(long long count = 1);
  void go_to(std::uint32_t recno);  // outside 1..count: end of file
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  std::uint32_t recno() const { return recno_; }
  std::uint32_t record_count();
  bool deleted() const { return !eof_ && record_[0] == '*'; }

  // Field values of the current record (the blank phantom record at end of file). A value of
  // another type than the field's raises a data type error.
  std::string get_text(int pos);            // C as stored (trailing blanks kept), M the memo text
  double get_number(int pos);               // N, F (and the binary numeric types)
  JulianDay get_date(int pos);              // D; invalid dates are the empty date
  bool get_logical(int pos);                // L: T t Y y are true
  std::string_view get_raw(int pos) const;  // the stored bytes

  // Writes need the record locked (or the file, or exclusive use). put_number stores asterisks and
  // throws a defaultable width error when the value does not fit.
  void put_text(int pos, std::string_view text);
  void put_number(int pos, double value);
  void put_date(int pos, JulianDay day);
  void put_logical(int pos, bool value);
  void put_raw(int pos, std::string_view bytes);  // exactly the field's width

  // Appends a blank record and leaves it current and locked. False (and the network-error flag
  // set) when another user holds the next record's lock.
  bool append_blank();
  void delete_record();
  void recall();
  // Writes the changed record and updates the index.
  void commit();

  // Locks: one attempt each. lock_record() releases this table's other record locks first;
  // lock_record(n) adds one. After a lock the record is read again from disk.
  bool lock_record();
  bool lock_record(std::uint32_t recno);
  bool lock_file();
  void unlock();  // commits, then releases every record and file lock
  bool is_locked(std::uint32_t recno) const;

  // Undoes this table's own appends: removes the keys of the records after `count` and cuts the
  // file back to `count` records (header and end mark included). Needs the file lock when shared.
  void truncate_appended(std::uint32_t count);

  // Bulk access for streaming readers and writers. read_records gives the stored bytes of up to
  // `count` records from `first` (fewer at end of file) and returns how many. write_records puts
  // whole records in place and append_records adds them at the end (header and end mark included);
  // both need the file lock when shared, and are refused on a table with an index (whose keys they
  // would not maintain).
  std::uint32_t read_records(std::uint32_t first, std::uint32_t count, std::string& out);
  void write_records(std::uint32_t first, std::string_view bytes);
  void append_records(std::string_view bytes);

  // Exclusive use only.
  void pack();
  void zap();

  // Appends every visible record of another table file while `condition` (called with the source
  // positioned on the record) answers true; fields are matched by name. Returns the number of
  // records appended. Throws before touching a record whose values do not fit.
  std::uint64_t append_from(const std::string& source_path,
                            const std::function<bool(Table&)>& condition = {});

  // Production index.
  bool has_index() const { return index_ != nullptr; }
  int tag_count() const;
  TagInfo tag_info(int order) const;          // order from 1; empty key past the last tag
  int find_tag(std::string_view name) const;  // order from 1, 0 when absent
  // Creates (or replaces) a tag over every record, creating the index file when needed. Exclusive
  // use or a file lock is not required, as with the runtime; the index is locked while it builds.
  void create_tag(const std::string& name, const std::string& key_text, KeyFn key,
                  const std::string& for_text = {}, ForFn condition = {}, bool unique = false,
                  bool descending = false);
  // Controlling order: 0 natural, 1.. a tag. Returns false (order unchanged) for no such tag.
  bool set_order(int order);
  bool set_order(std::string_view tag_name);
  int order() const { return order_; }
  // Seeks a key in the controlling tag; soft: stay on the next key when not found. Returns
  // whether a matching record was found. The key is given as the expression's value.
  bool seek(const KeyValue& key, bool soft = false, bool last = false);

  // For consistency checks: every entry of a tag in stored (ascending) order; the key bytes the
  // tag should hold for the current record (nullopt: the FOR condition is false; throws when the
  // tag has no evaluator); and the tag's order of two stored keys.
  void for_each_key(int order,
                    const std::function<void(std::string_view key, std::uint32_t recno)>& visit);
  std::optional<std::string> current_key(int order);
  int compare_keys(int order, std::string_view a, std::string_view b) const;

  // Read-ahead for the tools: the record buffer of the current record.
  const std::string& record_buffer() const { return record_; }

 private:
  friend class TableIndex;
  struct LockPlan;
  Table() = default;

  void ensure_open() const;
  void require_writable(const char* operation, bool need_keys = true);
  void require_exclusive(const char* operation);
  void load_record();
  void blank_record();
  void mark_changed();
  void write_record(std::uint32_t recno, const std::string& bytes);
  std::uint64_t record_offset(std::uint32_t recno) const;
  std::uint32_t count_from_size() const;
  void position_natural(std::uint32_t recno, int direction);
  void set_eof();
  bool visible() const;
  void finish_header_exclusive();
  void write_header(std::uint32_t count);
  std::uint64_t lock_offset_record(std::uint32_t recno) const;
  std::uint64_t lock_offset_header() const;
  std::uint64_t memo_block(const DbfField& f) const;
  void set_memo_block(const DbfField& f, std::uint64_t block);
  void release_record_locks();
  std::uint32_t today_stamp(int* year, int* month, int* day) const;

  std::string path_;
  bool open_ = false;
  bool shared_ = false;
  bool read_only_ = false;
  bool vfpx_ = false;  // lock positions of a table with a structural index
  DbfHeader header_;
  std::shared_ptr<SharedFile> dbf_;
  std::unique_ptr<FptFile> memo_;
  std::unique_ptr<TableIndex> index_;
  std::string cdx_path_;
  bool index_missing_ = false;  // a .cdx exists but could not be used: writes are refused

  std::string record_;    // current record bytes
  std::string original_;  // the record as it was before the first change (for the index)
  std::uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = false;
  bool dirty_ = false;
  bool new_record_ = false;     // appended, keys not yet in the index
  bool pending_write_ = false;  // exclusive append not yet on disk
  std::uint32_t count_ = 0;     // exclusive use: the record count we maintain
  bool header_dirty_ = false;   // exclusive use: header, 0x1A and truncation due at close
  std::set<std::uint32_t> locked_;
  bool file_locked_ = false;
  int order_ = 0;
};

}  // namespace xbase
