/*
 * Checks a table with deletedHidden cleared, so deleted records are included. First it reads every
 * memo field and requires each text-held block number to belong to one field only. Then it walks
 * each tag's entries in index order, checking record range, repeats, order and uniqueness. When a
 * key compiler is present, it recomputes each record's key and compares it with the stored entry.
 * Problems are counted; only the first 100 are printed, and any problem makes the answer 1.
 */
#include "tools/dbf_tool_check.h"

#include <map>
#include <ostream>
#include <vector>

#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table.h"
#include "xbase/table_keys.h"

namespace renova_dbf {

int check(const std::string& path, std::ostream& out) {
  auto t = xbase::Table::open(path, true, true);
  long problems = 0;
  // Every problem is counted, for the closing "more" line and the exit code, but only the first
  // 100 are printed.
  auto report = [&](const std::string& what) {
    if (problems < 100) out << what << "\n";
    ++problems;
  };
  xbase::Settings saved = xbase::settings();
  xbase::settings().deletedHidden = false;
  const std::uint32_t count = t->record_count();

  // Memo pointers: each readable, no block used by two fields.
  std::map<std::uint64_t, std::uint32_t> blocks;
  for (t->go_top(); !t->eof(); t->skip()) {
    for (int i = 1; i <= t->field_count(); ++i) {
      if (!t->field(i).is_memo()) continue;
      try {
        t->get_text(i);
        std::string raw(t->get_raw(i));
        std::size_t first = raw.find_first_not_of(' ');
        // Only 10-wide pointers held as text are compared. A pointer whose first byte is NUL, or
        // of another width, is read but not counted. For example, "        42" is block 42, and 0
        // means no block.
        if (first != std::string::npos && raw[0] != '\0' && t->field_width(i) == 10) {
          std::uint64_t block = std::stoull(raw.substr(first));
          // The map keeps the first record that used each block, which the message then names.
          if (block != 0 && !blocks.emplace(block, t->recno()).second)
            report("record " + std::to_string(t->recno()) + " field " + t->field_name(i) +
                   ": memo block " + std::to_string(block) + " also used by record " +
                   std::to_string(blocks[block]));
        }
      } catch (const xbase::Error& e) {
        report("record " + std::to_string(t->recno()) + " field " + t->field_name(i) + ": " +
               e.description);
      }
    }
  }

  // Without a key compiler, only what the index itself shows can be checked.
  bool evaluated = static_cast<bool>(xbase::key_compiler());
  for (int order = 1; order <= t->tag_count(); ++order) {
    xbase::TagInfo tag = t->tag_info(order);
    std::string where = "tag " + tag.name + ": ";
    // Indexed by record number 1 to count; slot 0 stays unused.
    std::vector<std::uint32_t> seen(count + 1, 0);
    std::string previous;
    bool first = true;
    std::map<std::uint32_t, std::string> keys;
    t->for_each_key(order, [&](std::string_view key, std::uint32_t recno) {
      // An entry outside 1..count is reported and skipped, so seen is never indexed out of range.
      if (recno < 1 || recno > count) {
        report(where + "entry for record " + std::to_string(recno) + " outside the table");
        return;
      }
      if (++seen[recno] == 2) report(where + "record " + std::to_string(recno) + " twice");
      if (!first) {
        // A positive compare means the previous entry sorts after this one. Equal neighbours are a
        // problem only in a unique tag.
        int c = t->compare_keys(order, previous, key);
        if (c > 0) report(where + "keys out of order at record " + std::to_string(recno));
        if (c == 0 && tag.unique)
          report(where + "unique tag repeats a key at record " + std::to_string(recno));
      }
      previous = std::string(key);
      first = false;
      if (evaluated) keys[recno] = std::string(key);
    });
    // Missing entries are reported only for tags with no FOR condition that are not unique,
    // because a filter or a unique tag leaves records out.
    if (!evaluated) {
      if (tag.condition.empty())
        for (std::uint32_t r = 1; r <= count; ++r)
          if (seen[r] == 0 && !tag.unique)
            report(where + "record " + std::to_string(r) + " has no key");
      continue;
    }
    for (t->go_top(); !t->eof(); t->skip()) {
      std::optional<std::string> want;
      try {
        want = t->current_key(order);
      } catch (const xbase::Error& e) {
        report(where + e.description);
        // An evaluation error is reported once and ends that tag's walk.
        break;
      }
      auto it = keys.find(t->recno());
      // An absent key from current_key is taken to mean the record is outside the filter, so the
      // index must hold no entry for it.
      if (!want) {
        if (it != keys.end())
          report(where + "record " + std::to_string(t->recno()) + " is outside the filter");
      } else if (it == keys.end()) {
        // A unique tag may lack an entry for a record whose key repeats another.
        if (!tag.unique) report(where + "record " + std::to_string(t->recno()) + " has no key");
      } else if (it->second != *want) {
        report(where + "record " + std::to_string(t->recno()) + " has a stale key");
      }
    }
  }
  xbase::settings() = saved;
  // This note is not counted as a problem and does not change the exit code.
  if (!evaluated && t->tag_count() > 0)
    out << "keys not evaluated (no expression engine): checked order, uniqueness, record "
           "numbers and completeness of unfiltered tags\n";
  if (problems > 100) out << "... " << (problems - 100) << " more\n";
  if (problems > 0) return 1;
  out << "OK\n";
  return 0;
}

}  // namespace renova_dbf
