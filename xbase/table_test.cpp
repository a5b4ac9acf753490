/*
 * Checks Table against fixture files and freshly created tables. It covers the exact bytes of new
 * tables and memo files, how stored texts convert to values, navigation over deleted records, when
 * the header reaches the disk, and locking between work areas. It also checks that damaged files
 * are refused and untouched, and covers pack, zap and append-from. Fixtures are described by text
 * manifests, and each created table lives in a TempDir. SettingsGuard restores the process-wide
 * settings a test changes.
 */
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "xbase/dbf_number.h"
#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table_test_util.h"

namespace xbase {
namespace {

using testing::fixture;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// The 6-field table of the runtime's worked example.
std::vector<FieldSpec> example_fields() {
  // The record length is 43: the delete flag plus 10 + 8 + 5 + 8 + 1 + 10.
  return {{"name", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}, {"QTY", 'N', 5, 0},
          {"BORN", 'D', 8, 0},  {"OK", 'L', 1, 0},     {"NOTES", 'M', 10, 0}};
}

// Copies the global settings when constructed and restores them when destroyed, so a change to
// deletedHidden does not leak into later tests.
struct SettingsGuard {
  Settings saved = settings();
  ~SettingsGuard() { settings() = saved; }
};

TEST(Table, FixturesReadAsTheirManifestsSay) {
  for (const char* name : {"Incidents", "bytes", "clientes", "grande", "orden", "vacia"}) {
    SCOPED_TRACE(name);
    std::ifstream manifest(fixture(std::string(name) + ".txt"));
    std::vector<FieldSpec> fields;
    long records = -1, deleted = -1, visible = -1;
    int header_length = 0, record_length = 0;
    // Only three manifest lines are read. A "field" line gives index, name, type, width and
    // decimals. A "records" line gives the total, deleted and visible counts with words between
    // them. A "fields" line has the record length as its fourth following value and the header
    // length as its seventh.
    for (std::string line; std::getline(manifest, line);) {
      std::istringstream in(line);
      std::string word;
      in >> word;
      if (word == "field") {
        FieldSpec f;
        int index;
        in >> index >> f.name >> f.type >> f.width >> f.decimals;
        fields.push_back(f);
      } else if (word == "records") {
        in >> records >> word >> deleted >> word >> visible;
      } else if (word == "fields") {
        std::string skip;
        in >> skip >> skip >> skip >> record_length >> skip >> skip >> header_length;
      }
    }
    auto table = Table::open(fixture(name), true, true);
    ASSERT_EQ(table->field_count(), int(fields.size()));
    EXPECT_EQ(table->header_length(), header_length);
    EXPECT_EQ(table->record_length(), record_length);
    for (int i = 1; i <= table->field_count(); ++i) {
      const FieldSpec& f = fields[std::size_t(i - 1)];
      EXPECT_EQ(table->field_name(i), f.name);
      EXPECT_EQ(table->field_type(i), f.type);
      EXPECT_EQ(table->field_width(i), f.width);
      EXPECT_EQ(table->field_decimals(i), f.decimals);
      EXPECT_EQ(table->field_pos(f.name), i);
    }
    EXPECT_EQ(long(table->record_count()), records);
    SettingsGuard guard;
    // With deleted records hidden, the walk must see exactly the visible count. With them shown,
    // it sees every record and counts the deleted marks.
    for (bool hidden : {false, true}) {
      settings().deletedHidden = hidden;
      long seen = 0, marked = 0;
      for (table->go_top(); !table->eof(); table->skip()) {
        ++seen;
        if (table->deleted()) ++marked;
        for (int i = 1; i <= table->field_count(); ++i) {
          switch (table->field_type(i)) {
            case 'C':
            case 'M':
              // Every value is read, so a bad memo pointer or unreadable value throws and fails
              // the test.
              table->get_text(i);  // memos must all be readable
              break;
            case 'N':
              table->get_number(i);
              break;
            case 'D':
              table->get_date(i);
              break;
            case 'L':
              table->get_logical(i);
              break;
          }
        }
      }
      EXPECT_EQ(seen, hidden ? visible : records);
      if (!hidden) {
        EXPECT_EQ(marked, deleted);
      }
    }
  }
}

TEST(Table, NumericTextsOfTheFixturesReformatIdentically) {
  // Every stored N text read back and written again must give the same bytes.
  long checked = 0;
  for (const char* name : {"clientes", "grande", "Incidents", "bytes"}) {
    auto table = Table::open(fixture(name), true, true);
    SettingsGuard guard;
    settings().deletedHidden = false;
    for (table->go_top(); !table->eof(); table->skip())
      for (int i = 1; i <= table->field_count(); ++i) {
        if (table->field_type(i) != 'N') continue;
        std::string raw(table->get_raw(i));
        // Blank and star-filled texts are skipped, since they hold no number to reproduce.
        if (raw.find_first_not_of(' ') == std::string::npos || raw.find('*') != std::string::npos)
          continue;
        auto text =
            format_number(table->get_number(i), table->field_width(i), table->field_decimals(i));
        ASSERT_TRUE(text) << raw;
        EXPECT_EQ(*text, raw) << name << " record " << table->recno();
        ++checked;
      }
  }
  EXPECT_GT(checked, 1000);
}

TEST(Table, CreatesTheRuntimeLayoutAndWritesTheExampleRecord) {
  TempDir dir;
  std::string path = dir.file("example.dbf");
  Table::create(path, example_fields());
  std::string dbf = read_bytes(path);
  // 227 bytes: a 32-byte header, six 32-byte descriptors, the 0x0D terminator, a 0x00 and the 0x1A
  // end mark.
  ASSERT_EQ(dbf.size(), 227u);
  EXPECT_EQ(std::uint8_t(dbf[0]), 0xF5);
  // Little-endian values: record count 0, header length 0xE2 = 226 and record length 0x2B = 43.
  EXPECT_EQ(std::string(dbf.substr(4, 8)), std::string("\0\0\0\0\xE2\0\x2B\0", 8));
  EXPECT_EQ(dbf.substr(12, 20), std::string(20, '\0'));
  EXPECT_EQ(dbf.substr(0xE0), std::string("\x0D\x00\x1A", 3));
  // Offset 0x40 is the second descriptor: the name padded to 11 bytes, type N, four zero bytes,
  // width 8 and decimals 2.
  EXPECT_EQ(dbf.substr(0x40, 32),
            std::string("AMOUNT\0\0\0\0\0N\0\0\0\0\x08\x02", 18) + std::string(14, '\0'));
  std::string fpt = read_bytes(dir.file("example.fpt"));
  ASSERT_EQ(fpt.size(), 1024u);
  // The new memo file is 1024 bytes long. It starts with next free block 16 and block size 64,
  // both big-endian.
  EXPECT_EQ(fpt.substr(0, 16), std::string("\0\0\0\x10\0\0\0\x40Harbour\0", 16));
  EXPECT_EQ(fpt.substr(512, 12), std::string("FlexFile3\x03\0\0", 12));

  {
    auto t = Table::open(path, false);
    ASSERT_TRUE(t->append_blank());
    t->put_text(1,
                "Pe\xf1"
                "a");
    t->put_number(2, -12.345);
    t->put_number(3, 123);
    t->put_date(4, julian_from_ymd(2024, 2, 29));
    t->put_logical(5, true);
    t->put_text(6, "hello memo");
    t->close();
  }
  dbf = read_bytes(path);
  // One 43-byte record takes the place of the 0x1A at 226, and a new end mark follows it, giving
  // 270 bytes.
  ASSERT_EQ(dbf.size(), 226u + 43u + 1u);
  // -12.345 is stored rounded to two decimals in 8 columns, and the memo field holds block number
  // 16 right-aligned.
  EXPECT_EQ(dbf.substr(226, 43), std::string(" Pe\xf1"
                                             "a        -12.35  12320240229T        16"));
  EXPECT_EQ(dbf[4], 1);
  EXPECT_EQ(dbf.back(), '\x1A');
  fpt = read_bytes(dir.file("example.fpt"));
  // The memo takes block 16, at 0x400 = 16 * 64: an 8-byte header with type 1 and length 10, then
  // the text. The next free block becomes 17, so the file is 17 blocks long.
  ASSERT_EQ(fpt.size(), 17u * 64u);
  EXPECT_EQ(fpt.substr(0x400, 18), std::string("\0\0\0\x01\0\0\0\x0Ahello memo", 18));
  EXPECT_EQ(std::uint8_t(fpt[0x43F]), 0xAF);
  EXPECT_EQ(fpt.substr(0, 4), std::string("\0\0\0\x11", 4));
  EXPECT_EQ(fpt[532], 1);

  auto t = Table::open(path, true, true);
  EXPECT_EQ(t->get_text(1),
            "Pe\xf1"
            "a      ");
  EXPECT_DOUBLE_EQ(t->get_number(2), -12.35);
  EXPECT_EQ(t->get_date(4), julian_from_ymd(2024, 2, 29));
  EXPECT_TRUE(t->get_logical(5));
  EXPECT_EQ(t->get_text(6), "hello memo");
}

TEST(Table, ReadsStoredValuesLikeTheRuntime) {
  TempDir dir;
  std::string path = dir.file("values.dbf");
  Table::create(path, {{"N", 'N', 6, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"C", 'C', 4, 0}});
  auto t = Table::open(path, false);
  struct Case {
    const char* n;
    double number;
    const char* d;
    JulianDay date;
    char l;
    bool logical;
  } cases[] = {
      {"  1.50", 1.5, "20240229", julian_from_ymd(2024, 2, 29), 'T', true},
      {"001.50", 1.5, "        ", kEmptyDate, 't', true},
      {" 1,50 ", 1, "00000000", kEmptyDate, 'Y', true},
      {"******", 0, "20240230", kEmptyDate, 'y', true},
      {"+  12 ", 0, "2024 3 5", kEmptyDate, 'F', false},
      {"      ", 0, "99991231", julian_from_ymd(9999, 12, 31), ' ', false},
      {"12abc ", 12, "19000101", julian_from_ymd(1900, 1, 1), '?', false},
  };
  // Number texts parse up to the first character that cannot continue them. '001.50' gives 1.5, '
  // 1,50 ' stops at the comma and gives 1, and '12abc ' gives 12. Stars, blanks or a sign followed
  // by spaces give 0. Blank, all-zero, impossible (February 30) or space-broken dates read empty.
  // T, t, Y and y read true; anything else reads false.
  for (const Case& c : cases) {
    ASSERT_TRUE(t->append_blank());
    t->put_raw(1, c.n);
    t->put_raw(2, c.d);
    t->put_raw(3, std::string(1, c.l));
    t->put_raw(4, std::string("a\0b ", 4));
    t->commit();
    EXPECT_EQ(t->get_number(1), c.number) << c.n;
    EXPECT_EQ(t->get_date(2), c.date) << c.d;
    EXPECT_EQ(t->get_logical(3), c.logical) << c.l;
    // A C field keeps its embedded NUL and trailing space as stored.
    EXPECT_EQ(t->get_text(4), std::string("a\0b ", 4));
  }
  // A value of another type is a data type error; too wide a number leaves stars and says so.
  EXPECT_THROW(t->put_number(4, 1), Error);
  EXPECT_THROW(t->get_date(1), Error);
  try {
    // 1234.5 needs '1234.50', 7 characters, in a 6-wide field. The field is therefore filled with
    // stars, and the error is marked as one the caller may default.
    t->put_number(1, 1234.5);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.genCode, kGenDataWidth);
    EXPECT_TRUE(e.canDefault);
  }
  EXPECT_EQ(t->get_raw(1), "******");
  // Text longer than the field is cut, not refused.
  t->put_text(4, "toolong");
  EXPECT_EQ(t->get_text(4), "tool");
}

TEST(Table, NavigationHidesDeletedRecordsWhenAsked) {
  TempDir dir;
  std::string path = dir.file("nav.dbf");
  Table::create(path, {{"ID", 'N', 3, 0}});
  auto t = Table::open(path, false);
  t->go_top();
  EXPECT_TRUE(t->eof());
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(t->append_blank());
    t->put_number(1, i);
    // Records 1, 3 and 6 end up marked deleted.
    if (i == 1 || i == 3 || i == 6) t->delete_record();
  }
  t->commit();
  SettingsGuard guard;
  struct Case {
    bool hidden;
    std::vector<int> forward;
  } cases[] = {{true, {2, 4, 5}}, {false, {1, 2, 3, 4, 5, 6}}};
  for (const Case& c : cases) {
    settings().deletedHidden = c.hidden;
    std::vector<int> seen;
    for (t->go_top(); !t->eof(); t->skip()) seen.push_back(int(t->get_number(1)));
    EXPECT_EQ(seen, c.forward);
    // After a forward walk the position is one past the last record, 7, whether or not records
    // were hidden.
    EXPECT_EQ(t->recno(), 7u);
    std::vector<int> back;
    for (t->go_bottom(); !t->bof(); t->skip(-1)) back.push_back(int(t->get_number(1)));
    EXPECT_EQ(back, std::vector<int>(c.forward.rbegin(), c.forward.rend()));
    EXPECT_EQ(int(t->get_number(1)), c.forward.front());  // bof stays on the first record
  }
  settings().deletedHidden = true;
  t->go_to(3);  // go_to does not filter
  EXPECT_TRUE(t->deleted());
  // Going past the end gives eof and blank values, here 0.
  t->go_to(99);
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->get_number(1), 0);
  t->go_to(4);
  // Skipping back past the first visible record stops on it with bof set. That is record 2, since
  // record 1 is hidden.
  t->skip(-5);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 2u);
  // Recalling record 2, which is not deleted, changes nothing. Recalling record 1 makes it the top
  // again even while deleted records are hidden.
  t->recall();
  t->go_to(1);
  t->recall();
  t->go_top();
  EXPECT_EQ(t->recno(), 1u);
}

TEST(Table, AppendHeaderRulesDifferBetweenSharedAndExclusive) {
  TempDir dir;
  std::string path = dir.file("app.dbf");
  Table::create(path, {{"ID", 'N', 3, 0}});
  // The header is 32 bytes plus one 32-byte descriptor plus 2. Each record is 4 bytes: the flag
  // plus 3 digits.
  const std::size_t base = 32 + 32 + 2;
  {
    auto t = Table::open(path, true);
    ASSERT_TRUE(t->append_blank());
    // Shared: the record and the header are on disk at once, the 0x1A is overwritten.
    std::string bytes = read_bytes(path);
    EXPECT_EQ(bytes.size(), base + 4);
    EXPECT_EQ(bytes[4], 1);
    t->put_number(1, 7);
    t->close();
    // Closing the shared table adds no end mark either.
    EXPECT_EQ(read_bytes(path).size(), base + 4);
  }
  {
    auto t = Table::open(path, false);
    ASSERT_TRUE(t->append_blank());
    t->put_number(1, 8);
    t->commit();
    EXPECT_EQ(read_bytes(path)[4], 1);  // header waits for the close
    t->close();
    std::string bytes = read_bytes(path);
    // The exclusive close writes count 2 and puts the end mark back after the second record: base
    // + 8 + 1.
    EXPECT_EQ(bytes.size(), base + 8 + 1);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes.back(), '\x1A');
  }
}

TEST(Table, SharedWritesNeedALockAndReadOnlyTablesRefuseThem) {
  TempDir dir;
  std::string path = dir.file("lock.dbf");
  Table::create(path, {{"ID", 'N', 3, 0}});
  {
    auto t = Table::open(path, false);
    t->append_blank();
  }
  auto t = Table::open(path, true);
  t->go_top();
  try {
    // A shared table refuses a write to a record it has not locked.
    t->put_number(1, 1);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.genCode, kGenUnlocked);
  }
  ASSERT_TRUE(t->lock_record());
  t->put_number(1, 1);
  t->unlock();
  // pack and zap need exclusive use, so the shared table refuses both.
  EXPECT_THROW(t->pack(), Error);
  EXPECT_THROW(t->zap(), Error);
  auto second = Table::open(path, true);  // a second work area shares the descriptor
  second->go_top();
  EXPECT_EQ(second->get_number(1), 1);
  ASSERT_TRUE(t->lock_record());
  EXPECT_FALSE(second->lock_record());  // refused inside the process too
  EXPECT_FALSE(second->lock_file());
  t->unlock();
  EXPECT_TRUE(second->lock_file());
  // While second holds the file lock, t cannot lock even one record.
  EXPECT_FALSE(t->lock_record());
  second->unlock();
  try {
    // An exclusive open fails while shared opens exist, and reports OS code 32.
    Table::open(path, false);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.osCode, 32);
  }
  second->close();
  t->close();
  auto ro = Table::open(path, true, true);
  ro->go_top();
  EXPECT_THROW(ro->put_number(1, 2), Error);
  EXPECT_THROW(ro->append_blank(), Error);
}

TEST(Table, DamagedFilesGiveAClearErrorAndAreLeftAlone) {
  TempDir dir;
  std::string good_path = dir.file("good.dbf");
  Table::create(good_path, {{"NAME", 'C', 5, 0}, {"NOTE", 'M', 10, 0}});
  {
    auto t = Table::open(good_path, false);
    t->append_blank();
    t->put_text(1, "abc");
    t->put_text(2, "memo text");
  }
  const std::string good = read_bytes(good_path);
  const std::string good_fpt = read_bytes(dir.file("good.fpt"));
  // patch returns a copy of the good table with the given bytes replaced at an offset.
  auto patch = [&](std::size_t at, const std::string& bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  struct Case {
    const char* what;
    std::string dbf;
    std::string fpt;
    bool fails_on_open;
  } cases[] = {
      {"truncated header", good.substr(0, 20), good_fpt, true},
      {"truncated descriptors", good.substr(0, 50), good_fpt, true},
      {"unknown version", patch(0, "\x8B"), good_fpt, true},
      {"header length past the end", patch(8, std::string("\xFF\x7F", 2)), good_fpt, true},
      {"header length too small", patch(8, std::string("\x21\x00", 2)), good_fpt, true},
      {"no terminator", patch(32 + 64, "X"), good_fpt, true},
      {"unknown field type", patch(32 + 11, "Z"), good_fpt, true},
      {"memo file too short", good, good_fpt.substr(0, 100), true},
      {"memo pointer past the end", patch(98 + 6, "      9999"), good_fpt, false},
      {"left-aligned memo pointer", patch(98 + 6, "16        "), good_fpt, false},
      {"memo length past the end", good,
       good_fpt.substr(0, 0x404) + std::string("\x7F\0\0\0", 4) + good_fpt.substr(0x408), false},
  };
  // The cases use these offsets. The first descriptor starts at 32, and its type byte is at 32 +
  // 11. The terminator belongs at 32 + 64. The record starts at header length 98, and the memo
  // field follows the flag and the 5-byte NAME, at 98 + 6. 0x404 holds the length of the memo at
  // block 16. Structural damage fails on open; memo damage fails only when the memo is read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.file("bad.dbf");
    write_bytes(path, c.dbf);
    write_bytes(dir.file("bad.fpt"), c.fpt);
    try {
      auto t = Table::open(path, false);
      ASSERT_FALSE(c.fails_on_open);
      t->go_top();
      t->get_text(2);
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_FALSE(e.description.empty());
    }
    // A failed attempt must leave both files byte for byte as written.
    EXPECT_EQ(read_bytes(path), c.dbf);
    EXPECT_EQ(read_bytes(dir.file("bad.fpt")), c.fpt);
  }
}

TEST(Table, RecordCountComesFromTheFileSize) {
  TempDir dir;
  std::string path = dir.file("count.dbf");
  Table::create(path, {{"ID", 'C', 3, 0}});
  std::string bytes = read_bytes(path);
  bytes[4] = 9;  // the header claims nine records
  // Dropping the end mark puts the added records right after the header.
  bytes.pop_back();
  bytes += " 001 002";
  bytes += " 00";  // a torn tail shorter than a record
  write_bytes(path, bytes);
  auto t = Table::open(path, true, true);
  // The count follows the two whole records after the header. It ignores both the header's 9 and
  // the 3-byte tail.
  EXPECT_EQ(t->record_count(), 2u);
}

TEST(Table, PackCompactsRecordsAndMemosAndZapEmpties) {
  TempDir dir;
  std::string path = dir.file("pack.dbf");
  Table::create(path, {{"ID", 'N', 4, 0}, {"NOTE", 'M', 10, 0}});
  {
    auto t = Table::open(path, false);
    for (int i = 1; i <= 50; ++i) {
      t->append_blank();
      t->put_number(1, i);
      // Numbers not divisible by 3 get a memo of i * 10 letters. Even numbers are deleted, leaving
      // the 25 odd ones.
      if (i % 3 != 0) t->put_text(2, std::string(std::size_t(i * 10), char('a' + i % 26)));
      if (i % 2 == 0) t->delete_record();
    }
    t->go_to(5);
    t->put_text(2, "short");  // rewritten in its own blocks
    t->go_to(7);
    t->put_text(2, std::string(500, 'z'));  // moved to the end
    // The pack must carry both rewritten memos into the compacted file.
    t->pack();
    EXPECT_EQ(t->record_count(), 25u);
    int expect = 1;
    SettingsGuard guard;
    settings().deletedHidden = false;
    for (t->go_top(); !t->eof(); t->skip(), expect += 2) {
      EXPECT_EQ(t->get_number(1), expect);
      std::string want = expect % 3 != 0
                             ? std::string(std::size_t(expect * 10), char('a' + expect % 26))
                             : std::string();
      if (expect == 5) want = "short";
      if (expect == 7) want = std::string(500, 'z');
      EXPECT_EQ(t->get_text(2), want) << expect;
    }
    t->close();
  }
  std::string bytes = read_bytes(path);
  // The file is header 98 + 25 records of 15 bytes (flag, 4 digits and a 10-byte memo pointer) +
  // the end mark.
  EXPECT_EQ(bytes.size(), 32u + 64u + 2u + 25u * 15u + 1u);
  EXPECT_EQ(bytes.back(), '\x1A');
  // The temporary .pack memo file is gone after the pack.
  EXPECT_FALSE(std::filesystem::exists(dir.file("pack.fpt.pack")));
  {
    auto t = Table::open(path, false);
    t->zap();
    EXPECT_EQ(t->record_count(), 0u);
    t->go_top();
    EXPECT_TRUE(t->eof());
  }
  EXPECT_EQ(read_bytes(path).size(), 32u + 64u + 2u + 1u);
  // zap leaves the memo file at its bare 1024-byte header.
  EXPECT_EQ(read_bytes(dir.file("pack.fpt")).size(), 1024u);
}

TEST(Table, AppendFromMatchesFieldsByNameAndStopsWhenTheConditionFails) {
  TempDir dir;
  std::string from = dir.file("from.dbf");
  std::string to = dir.file("to.dbf");
  Table::create(from, {{"ID", 'N', 5, 0},
                       {"NAME", 'C', 8, 0},
                       {"ONLY", 'C', 2, 0},
                       {"NOTE", 'M', 10, 0},
                       {"FLAG", 'L', 1, 0}});
  // The target reorders the fields, narrows NAME to 4 and widens ID to N(6,1). It lacks ONLY and
  // adds EXTRA, which no source field fills.
  Table::create(to, {{"NAME", 'C', 4, 0},
                     {"ID", 'N', 6, 1},
                     {"NOTE", 'M', 10, 0},
                     {"FLAG", 'L', 1, 0},
                     {"EXTRA", 'D', 8, 0}});
  {
    auto t = Table::open(from, false);
    for (int i = 1; i <= 6; ++i) {
      t->append_blank();
      t->put_number(1, i == 6 ? 12 : i);
      t->put_text(2, "name" + std::to_string(i));
      t->put_text(4, "note " + std::to_string(i));
      if (i == 2) t->delete_record();
    }
  }
  SettingsGuard guard;
  settings().deletedHidden = true;
  auto t = Table::open(to, false);
  std::uint64_t n = t->append_from(from, [](Table& source) { return source.get_number(1) < 5; });
  EXPECT_EQ(n, 3u);  // records 1, 3, 4: the deleted 2 is skipped, 5 ends the run
  std::vector<std::string> rows;
  for (t->go_top(); !t->eof(); t->skip())
    rows.push_back(std::string(t->get_raw(1)) + "|" + std::string(t->get_raw(2)) + "|" +
                   t->get_text(3) + "|" + std::string(t->get_raw(4)) + "|" +
                   std::string(t->get_raw(5)));
  // 'name1' is cut to 4 characters, and ID is reformatted with one decimal. FLAG was never set, so
  // it reads F, and EXTRA stays blank.
  EXPECT_EQ(rows, (std::vector<std::string>{"name|   1.0|note 1|F|        ",
                                            "name|   3.0|note 3|F|        ",
                                            "name|   4.0|note 4|F|        "}));
  // A value that does not fit stops before its record is appended.
  std::string narrow = dir.file("narrow.dbf");
  Table::create(narrow, {{"ID", 'N', 1, 0}});
  auto n2 = Table::open(narrow, false);
  // With no condition the run goes on until a value does not fit. The error leaves the records
  // already appended in place.
  EXPECT_THROW(n2->append_from(from), Error);
  EXPECT_EQ(n2->record_count(), 4u);  // 1, 3, 4 and 5 fit one digit, 12 does not
}

}  // namespace
}  // namespace xbase
