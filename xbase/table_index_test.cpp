// The production index as the table keeps it: the fixtures' tags walk and seek as their
// manifests say, and a randomized run keeps several tags exact through appends, rewrites,
// deletions, recalls, packs and zaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table.h"
#include "xbase/table_test_util.h"

namespace xbase {
namespace {

using testing::fixture;
using testing::TempDir;

// Checks the table's index against fixture manifests and against itself. The fixture test reads
// each manifest line by line and compares tag descriptions, walks and seeks with what the table
// reports. The other tests install TestKeys as the key compiler, create the kTags tags through
// create_tags, and drive the table through random changes, reopening, refused writes, seeks over
// deleted records and the header flag, using verify to check that every tag holds exactly its
// records' keys. SettingsGuard undoes changes to the global settings at scope exit, and TestKeys
// puts the previous compiler back when destroyed.
struct SettingsGuard {
  Settings saved = settings();
  ~SettingsGuard() { settings() = saved; }
};

// "\xD1" escapes of the manifests to bytes.
std::string unescape(const std::string& s) {
  // A backslash, an x and two hex digits become the one byte they spell, and i then skips past the
  // digits. A backslash without room for two digits after the x is copied as it is.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  // Words are split on whitespace, so a blank line gives none.
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

TEST(TableIndex, FixtureTagsWalkAndSeekAsTheirManifestsSay) {
  SettingsGuard guard;
  settings().deletedHidden = false;
  long checked_orders = 0, checked_seeks = 0;
  // Deleted records stay visible while tags are walked; hiding is turned on only around each seek.
  for (const char* name : {"bytes", "clientes", "grande", "orden", "vacia"}) {
    SCOPED_TRACE(name);
    auto t = Table::open(fixture(name), true, true);
    std::ifstream manifest(fixture(std::string(name) + ".txt"));
    int tag = 0;
    for (std::string line; std::getline(manifest, line);) {
      auto w = words(line);
      if (w.empty()) continue;
      // The first word decides what a line checks; a line of the form tag N NAME sets the tag that
      // later lines refer to.
      if (w[0] == "tags") {
        EXPECT_EQ(t->tag_count(), std::stoi(w[1]));
      } else if (w[0] == "tag" && w.size() == 3) {
        tag = std::stoi(w[1]);
        EXPECT_EQ(t->tag_info(tag).name, w[2]);
      } else if (w[0] == "key") {
        EXPECT_EQ(t->tag_info(tag).key, line.substr(line.find("key ") + 4));
      } else if (w[0] == "for") {
        std::size_t at = line.find("for ");
        EXPECT_EQ(t->tag_info(tag).condition, at + 4 < line.size() ? line.substr(at + 4) : "");
      } else if (w[0] == "unique") {
        TagInfo info = t->tag_info(tag);
        EXPECT_EQ(info.unique, w[1] == "T");
        EXPECT_EQ(info.descending, w[3] == "T");
        EXPECT_EQ(std::string(1, info.key_type), w[5]);
        EXPECT_EQ(info.key_length, std::stoi(w[7]));
      } else if (w[0] == "order") {
        ASSERT_TRUE(t->set_order(tag));
        std::vector<std::uint32_t> want;
        // An order line lists record numbers in tag order. With first or last, only that many
        // leading or trailing records are compared, and the numbers begin at the fourth word.
        bool tail = w.size() > 1 && w[1] == "last";
        bool head = w.size() > 1 && w[1] == "first";
        for (std::size_t i = (head || tail) ? 3 : 1; i < w.size(); ++i)
          want.push_back(std::uint32_t(std::stoul(w[i])));
        std::vector<std::uint32_t> got;
        if (tail) {
          // Walked backward from the bottom, each record inserted at the front, so got ends in
          // forward order like want.
          for (t->go_bottom(); !t->bof() && got.size() < want.size(); t->skip(-1))
            got.insert(got.begin(), t->recno());
        } else {
          for (t->go_top(); !t->eof() && (!head || got.size() < want.size()); t->skip())
            got.push_back(t->recno());
        }
        EXPECT_EQ(got, want) << "tag " << tag;
        ++checked_orders;
      } else if (w[0] == "seek") {
        // seek TAG VALUE soft X last Y -> found N | not found, eof | not found, at N
        std::size_t soft_at = line.find(" soft ");
        // The value lies between the tag name and " soft ", taken by position and not by words, so
        // a quoted value may contain spaces. " soft " is 6 characters, so its flag is at
        // soft_at+6, and " last " plus the one-letter flag before it put the last flag at
        // soft_at+13.
        std::string value = line.substr(line.find(w[1]) + w[1].size() + 1,
                                        soft_at - line.find(w[1]) - w[1].size() - 1);
        bool soft = line[soft_at + 6] == 'T';
        bool last = line[soft_at + 13] == 'T';
        std::string outcome = line.substr(line.find("-> ") + 3);
        ASSERT_TRUE(t->set_order(w[1]));
        KeyValue key;
        // N:, D: and L: prefixes choose the value type; anything else is a quoted string whose
        // first and last characters are stripped before unescaping.
        if (value.rfind("N:", 0) == 0) {
          key = KeyValue::numeric(std::stod(value.substr(2)));
        } else if (value.rfind("D:", 0) == 0) {
          key = KeyValue::of_date(value == "D:empty" ? kEmptyDate : xbase::stod(value.substr(2)));
        } else if (value.rfind("L:", 0) == 0) {
          key = KeyValue::of_logical(value == "L:T");
        } else {
          key = KeyValue::character(unescape(value.substr(1, value.size() - 2)));
        }
        // The runtime ran the seeks with deleted records hidden.
        settings().deletedHidden = true;
        bool found = t->seek(key, soft, last);
        settings().deletedHidden = false;
        std::string got = found      ? "found " + std::to_string(t->recno())
                          : t->eof() ? "not found, eof"
                                     : "not found, at " + std::to_string(t->recno());
        EXPECT_EQ(got, outcome) << line;
        ++checked_seeks;
      }
    }
  }
  // Fails when fewer walks or seeks were checked than expected, for example when manifest lines
  // stop parsing.
  EXPECT_GT(checked_orders, 15);
  EXPECT_GT(checked_seeks, 40);
}

// A key compiler for the test's own expressions: each text maps to a function over fields.
struct TestKeys {
  // The compiler in place before construction, put back by the destructor.
  KeyCompiler previous;
  TestKeys() {
    // Only the listed key texts and the FOR text NUM > 0 compile; any other text throws.
    previous = set_key_compiler([](const std::string& key, const std::string& cond) {
      CompiledKey c;
      if (key == "UPPER(NAME)")
        c.key = [](Table& t) { return KeyValue::character(eswin::upper(t.get_text(1))); };
      else if (key == "NUM")
        c.key = [](Table& t) { return KeyValue::numeric(t.get_number(2)); };
      else if (key == "DAY")
        c.key = [](Table& t) { return KeyValue::of_date(t.get_date(3)); };
      else if (key == "CODE")
        c.key = [](Table& t) { return KeyValue::character(t.get_text(4)); };
      else if (key == "NOTE")
        c.key = [](Table& t) { return KeyValue::character(t.get_text(5)); };
      else
        throw Error("does not compile: " + key);
      if (cond == "NUM > 0")
        c.condition = [](Table& t) { return t.get_number(2) > 0; };
      else if (!cond.empty())
        throw Error("does not compile: " + cond);
      return c;
    });
  }
  ~TestKeys() { set_key_compiler(previous); }
};

struct TagSpec {
  const char* name;
  const char* key;
  const char* condition;
  bool unique, descending;
};
// Five tags: a character key, a FOR condition, a descending date, a unique character key and a
// unique descending number. NUMU and NUMPOS share a key text but are compiled separately.
const TagSpec kTags[] = {
    {"NAME", "UPPER(NAME)", "", false, false}, {"NUMPOS", "NUM", "NUM > 0", false, false},
    {"DAYDESC", "DAY", "", false, true},       {"CODEU", "CODE", "", true, false},
    {"NUMU", "NUM", "", true, true},
};

// Compiles with whatever compiler is installed, so the caller must hold a TestKeys.
void create_tags(Table& t) {
  const KeyCompiler& compile = key_compiler();
  for (const TagSpec& s : kTags) {
    CompiledKey c = compile(s.key, s.condition);
    t.create_tag(s.name, s.key, c.key, s.condition, c.condition, s.unique, s.descending);
  }
}

// Every tag holds exactly the keys its records give; unique tags hold each key once, and right
// after a rebuild the lowest record of each key.
void verify(Table& t, bool just_rebuilt) {
  // Deleted records are kept visible, since every record, deleted or not, is expected to have its
  // entries.
  SettingsGuard guard;
  settings().deletedHidden = false;
  std::uint32_t count = t.record_count();
  for (int order = 1; order <= t.tag_count(); ++order) {
    TagInfo info = t.tag_info(order);
    SCOPED_TRACE(info.name);
    std::map<std::uint32_t, std::string> want;
    std::map<std::string, std::uint32_t> lowest;
    for (std::uint32_t r = 1; r <= count; ++r) {
      t.go_to(r);
      if (auto k = t.current_key(order)) {
        want[r] = *k;
        // emplace keeps the first record seen for a key, which is the lowest because r rises.
        lowest.emplace(*k, r);
      }
    }
    std::map<std::uint32_t, std::string> got;
    std::string previous;
    bool first = true;
    // The tag's own walk must list each record once, in non-decreasing order under compare_keys,
    // and in strictly increasing order for a unique tag.
    t.for_each_key(order, [&](std::string_view key, std::uint32_t recno) {
      EXPECT_TRUE(got.emplace(recno, std::string(key)).second) << "record twice " << recno;
      if (!first) {
        int c = t.compare_keys(order, previous, key);
        EXPECT_LE(c, 0) << "order at record " << recno;
        if (info.unique) {
          EXPECT_NE(c, 0) << "unique key twice at " << recno;
        }
      }
      previous = std::string(key);
      first = false;
    });
    if (!info.unique) {
      EXPECT_EQ(got, want);
    } else {
      // After ordinary changes, a unique tag may hold any one of the records that share a key, so
      // only each entry's key is checked; right after a rebuild it must hold exactly the lowest
      // record for each key.
      for (const auto& [recno, key] : got) EXPECT_EQ(want[recno], key) << recno;
      if (just_rebuilt) {
        std::map<std::uint32_t, std::string> expect;
        for (const auto& [key, recno] : lowest) expect[recno] = key;
        EXPECT_EQ(got, expect);
      }
    }
    // Navigation in tag order visits the entries in the tag's direction.
    t.set_order(order);
    std::vector<std::uint32_t> walked;
    // Walked with the table's own navigation, which must see as many entries as the tag holds.
    for (t.go_top(); !t.eof(); t.skip()) walked.push_back(t.recno());
    EXPECT_EQ(walked.size(), got.size());
    t.set_order(0);
  }
}

TEST(TableIndex, RandomizedChangesKeepEveryTagExact) {
  TestKeys keys;
  TempDir dir;
  std::string path = dir.file("rand.dbf");
  Table::create(path, {{"NAME", 'C', 8, 0},
                       {"NUM", 'N', 6, 1},
                       {"DAY", 'D', 8, 0},
                       {"CODE", 'C', 3, 0},
                       {"NOTE", 'M', 10, 0}});
  // A fixed seed makes every run apply the same changes.
  std::mt19937 rng(12345);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const char* names[] = {"alvarez",
                         "\xc1lvarez",
                         "Nu\xf1"
                         "ez",
                         "nunez",
                         "zeta",
                         "",
                         "b"};
  auto t = Table::open(path, false);
  create_tags(*t);
  ASSERT_EQ(t->tag_count(), 5);
  for (int round = 0; round < 6; ++round) {
    for (int step = 0; step < 700; ++step) {
      int what = pick(10);
      std::uint32_t count = t->record_count();
      // Four steps in ten, and every step on an empty table, append a record; the rest move to a
      // random record. Then a 8 deletes, a 9 recalls, and anything else rewrites the fields, the
      // memo only one time in four.
      if (what < 4 || count == 0) {
        ASSERT_TRUE(t->append_blank());
      } else {
        t->go_to(std::uint32_t(1 + pick(int(count))));
      }
      if (what == 8) {
        t->delete_record();
      } else if (what == 9) {
        t->recall();
      } else {
        t->put_text(1, names[pick(7)]);
        // Numbers run from -5.0 to 14.9, so some records fall outside NUMPOS's NUM > 0 and values
        // repeat for NUMU; codes 0 to 59 repeat often for the unique CODEU; one date in three is
        // empty.
        t->put_number(2, pick(200) / 10.0 - 5);
        t->put_date(3, pick(3) == 0 ? kEmptyDate : 2451545 + pick(400));
        t->put_text(4, std::to_string(pick(60)));
        if (pick(4) == 0) t->put_text(5, std::string(std::size_t(pick(3)), char('a' + pick(3))));
      }
      t->commit();
    }
    verify(*t, false);
    if (round % 2 == 1) {
      t->pack();
      verify(*t, true);
    }
  }
  t->close();
  // Reopened, with the compiler, the tags are found again and still exact.
  t = Table::open(path, false);
  // Nothing changed since the last pack and its check, so the rebuilt rule still holds after
  // reopening.
  verify(*t, true);
  // After zap the tags must be empty but still usable: a walk gives end of file at once, and a new
  // record gets its keys.
  t->zap();
  EXPECT_EQ(t->record_count(), 0u);
  t->set_order(1);
  t->go_top();
  EXPECT_TRUE(t->eof());
  ASSERT_TRUE(t->append_blank());
  t->put_text(1, "again");
  t->commit();
  verify(*t, false);
}

// Tags and a record are written with the compiler installed, and the inner block's end closes the
// table. Reopened without a compiler, the table reads, but every change throws, and closing leaves
// both files byte for byte as they were.
TEST(TableIndex, WritesWithoutAnEvaluatorAreRefusedAndLeaveTheFilesAlone) {
  TempDir dir;
  std::string path = dir.file("t.dbf");
  Table::create(path, {{"NAME", 'C', 8, 0},
                       {"NUM", 'N', 6, 1},
                       {"DAY", 'D', 8, 0},
                       {"CODE", 'C', 3, 0},
                       {"NOTE", 'M', 10, 0}});
  {
    TestKeys keys;
    auto t = Table::open(path, false);
    create_tags(*t);
    t->append_blank();
    t->put_text(1, "x");
  }
  std::string dbf = testing::read_bytes(path);
  EXPECT_EQ(std::uint8_t(dbf[28]), 0x01);  // the structural-index flag
  std::string cdx = testing::read_bytes(dir.file("t.cdx"));
  auto t = Table::open(path, false);  // no compiler: readable, not writable
  t->set_order("NAME");
  t->go_top();
  EXPECT_EQ(t->get_text(1), "x       ");
  EXPECT_THROW(t->put_text(1, "y"), Error);
  EXPECT_THROW(t->append_blank(), Error);
  EXPECT_THROW(t->delete_record(), Error);
  t->close();
  EXPECT_EQ(testing::read_bytes(path), dbf);
  EXPECT_EQ(testing::read_bytes(dir.file("t.cdx")), cdx);
}

// Record 1 is deleted before the tags are built, so the tag still lists it and only the hidden
// setting decides whether seeks pass over it.
TEST(TableIndex, SeekHidesDeletedRecordsWhenAsked) {
  TestKeys keys;
  TempDir dir;
  std::string path = dir.file("s.dbf");
  Table::create(path, {{"NAME", 'C', 8, 0},
                       {"NUM", 'N', 6, 1},
                       {"DAY", 'D', 8, 0},
                       {"CODE", 'C', 3, 0},
                       {"NOTE", 'M', 10, 0}});
  auto t = Table::open(path, false);
  for (const char* n : {"ana", "ana", "bea", "carla"}) {
    t->append_blank();
    t->put_text(1, n);
  }
  t->go_to(1);
  t->delete_record();
  create_tags(*t);
  t->set_order("NAME");
  SettingsGuard guard;
  // Keys are uppercase because the tag's key is UPPER(NAME). AN with last lands on record 2, the
  // last entry starting with AN. BZ falls between bea and carla, so a soft seek stops on record 4
  // and a hard one goes to end of file. Z is past every key, even for a soft seek. An empty key is
  // a prefix of every key and finds the first visible record, 2.
  struct Case {
    bool hidden;
    const char* key;
    bool soft, last, found;
    std::uint32_t recno;  // 0: end of file
  } cases[] = {
      {false, "ANA", false, false, true, 1}, {true, "ANA", false, false, true, 2},
      {true, "AN", false, true, true, 2},    {true, "B", false, false, true, 3},
      {true, "BZ", true, false, false, 4},   {true, "BZ", false, false, false, 0},
      {true, "Z", true, false, false, 0},    {true, "", false, false, true, 2},
  };
  for (const Case& c : cases) {
    settings().deletedHidden = c.hidden;
    EXPECT_EQ(t->seek(KeyValue::character(c.key), c.soft, c.last), c.found) << c.key;
    EXPECT_EQ(c.recno == 0 ? t->eof() : t->recno() == c.recno, true) << c.key;
  }
}

// The header flag follows whether the bag was open when the table was last written, not whether
// the bag is up to date.
TEST(TableIndex, HeaderFlagFollowsTheIndexOpenWithTheTable) {
  TestKeys keys;
  TempDir dir;
  std::string path = dir.file("f.dbf");
  Table::create(path, {{"NAME", 'C', 8, 0}});
  auto flag = [&] { return std::uint8_t(testing::read_bytes(path)[28]); };
  auto append_one = [&] {
    auto t = Table::open(path, false);
    t->append_blank();
    t->put_text(1, "x");
  };
  EXPECT_EQ(flag(), 0x00);
  {
    auto t = Table::open(path, false);
    CompiledKey c = key_compiler()("UPPER(NAME)", "");
    t->create_tag("NAME", "UPPER(NAME)", c.key);
  }
  EXPECT_EQ(flag(), 0x01);
  std::filesystem::rename(dir.file("f.cdx"), dir.file("away.cdx"));
  append_one();  // opened without its index: the flag goes
  EXPECT_EQ(flag(), 0x00);
  std::filesystem::rename(dir.file("away.cdx"), dir.file("f.cdx"));
  append_one();  // back with it (now stale): the flag returns
  EXPECT_EQ(flag(), 0x01);
  // Opened again, the bag that was put back is found with its one tag.
  auto t = Table::open(path, true, true);
  EXPECT_EQ(t->tag_count(), 1);
}

}  // namespace
}  // namespace xbase
