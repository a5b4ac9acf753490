// The index through its public interface on real files in a temporary folder: randomized key
// maintenance against a model, re-opening, many tags, rebuilds, shared use and damaged files.
#include "xbase/cdx_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "xbase/cdx_check.h"
#include "xbase/cdx_key.h"
#include "xbase/error.h"
#include "xbase/table_test_util.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;
using testing::TempDir;

// A table stand-in: one key per record, or none (FOR condition false).
class VectorSource : public CdxKeySource {
 public:
  // Slot recno - 1 holds the key of record recno; an empty optional means the record fails the FOR
  // condition. key_of expects recno in 1..keys.size(), which is the range the bulk build visits.
  std::vector<std::optional<std::string>> keys;  // keys[recno - 1]
  std::uint32_t record_count() override { return static_cast<std::uint32_t>(keys.size()); }
  bool key_of(std::uint32_t recno, std::string& key) override {
    // An empty slot answers false and leaves key as it was.
    if (!keys[recno - 1]) return false;
    key = *keys[recno - 1];
    return true;
  }
};

// What a tag should hold, ordered as the tree.
class Model {
 public:
  // info_ is declared before entries_, so it is already built when Less copies it here; swapping
  // the two declarations would copy a value not yet constructed.
  explicit Model(CdxTagInfo info) : info_(std::move(info)), entries_(Less{info_}) {}
  bool insert(const std::string& key, std::uint32_t recno) {
    // A unique tag refuses a key equal to any held key, whatever its record number, which mirrors
    // insert_key answering false. The scan is linear, one cdx_compare per entry.
    if (info_.unique)
      for (auto& e : entries_)
        if (cdx_compare(info_, e.first, key) == 0) return false;
    // For other tags only the exact (key, recno) pair can be refused, because Less breaks key ties
    // by record number.
    return entries_.emplace(key, recno).second;
  }
  // The set's erase count, 0 or 1, becomes the answer.
  bool erase(const std::string& key, std::uint32_t recno) { return entries_.erase({key, recno}); }
  // In the tag's own order.
  std::vector<std::pair<std::string, std::uint32_t>> walk() const {
    // The set is ascending by (key, recno). A descending tag is the exact reverse, so equal keys
    // come out with the highest record number first, as the DOWN seek cases expect.
    std::vector<std::pair<std::string, std::uint32_t>> v(entries_.begin(), entries_.end());
    if (info_.descending) std::reverse(v.begin(), v.end());
    return v;
  }
  const CdxTagInfo& info() const { return info_; }
  std::size_t size() const { return entries_.size(); }
  // Walks i steps from the start of the set. It is used to pick an existing entry at random.
  std::pair<std::string, std::uint32_t> nth(std::size_t i) const {
    return *std::next(entries_.begin(), static_cast<std::ptrdiff_t>(i));
  }

 private:
  // Holds its own copy of the tag description: models are copied into vectors, and a pointer
  // to the model's member would dangle.
  struct Less {
    CdxTagInfo info;
    bool operator()(const std::pair<std::string, std::uint32_t>& a,
                    const std::pair<std::string, std::uint32_t>& b) const {
      int c = cdx_compare(info, a.first, b.first);
      // Key order first, then ascending record number, the same entry order the tree keeps.
      return c != 0 ? c < 0 : a.second < b.second;
    }
  };
  CdxTagInfo info_;
  std::set<std::pair<std::string, std::uint32_t>, Less> entries_;
};

// Collects every entry through the public cursor, so a walk exercises first() and next() exactly
// as callers use them. An empty tag gives an empty vector.
std::vector<std::pair<std::string, std::uint32_t>> walk(CdxIndex& index, int tag) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  CdxCursor c(index, tag);
  for (bool ok = c.first(); ok; ok = c.next()) out.emplace_back(std::string(c.key()), c.recno());
  return out;
}

// Read-write without the exclusive open lock, so that a second handle can look at the file.
void open_for_work(platform::File& file, const std::string& path) {
  {
    // Creating the file and letting this handle close truncates it before the shared reopen below.
    platform::File made;
    ASSERT_EQ(made.create(path), 0);
  }
  ASSERT_EQ(file.open(path, platform::OpenAccess::kReadWrite, platform::OpenShare::kShared), 0);
}

// rfind(prefix, 0) == 0 is a starts-with test. For example "NUMD" gives 'N', while "LONG" gives
// 'C' because it does not begin with "LOG".
char type_by_name(const CdxTagInfo& info) {
  return info.name.rfind("NUM", 0) == 0 ? 'N' : info.name.rfind("LOG", 0) == 0 ? 'L' : 'C';
}

// The defaults make an ascending, non-unique tag.
CdxTagInfo tag_spec(const std::string& name, const std::string& expr, char type, int length,
                    bool unique = false, bool descending = false,
                    const std::string& for_expr = "") {
  CdxTagInfo t;
  t.name = name;
  t.key_expr = expr;
  t.for_expr = for_expr;
  t.key_type = type;
  t.key_length = length;
  t.unique = unique;
  t.descending = descending;
  return t;
}

// Keys from a small alphabet, with accents and blanks, so that prefixes repeat and compress.
std::string random_text(std::mt19937& rng, int length) {
  // Each byte of this table is drawn with equal chance, so a small set of values repeats often.
  static const std::string letters = "AAB\xc1 \xd1NOab\xe1\xf1z0";
  // The length is uniform in 0..length, so blank and very short keys occur; the blanks are
  // overwritten below.
  std::string s(std::uniform_int_distribution<int>(0, length)(rng), ' ');
  for (char& c : s)
    c = letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(rng)];
  // Every character key in these tests goes through cdx_character_key with the tag's key length.
  return cdx_character_key(s, length);
}

std::string random_key(std::mt19937& rng, const CdxTagInfo& info) {
  if (info.key_type == 'N')
    return cdx_numeric_key(std::uniform_int_distribution<int>(-500, 500)(rng) / 4.0);
  return random_text(rng, info.key_length);
}

// Each test gets its own temporary folder, which lives as long as the fixture.
class CdxRandomized : public ::testing::Test {
 protected:
  TempDir dir;
};

// Four tags change at random against in-memory models, and every phase is checked in memory and
// again from a fresh open.
TEST_F(CdxRandomized, InsertsAndDeletesKeepEveryTagExact) {
  const std::string path = dir.file("random.cdx");
  // RENOVA_CDX_SEED runs the same test over another sequence by hand.
  const char* seed = std::getenv("RENOVA_CDX_SEED");
  // With no seed given, the fixed seed keeps every run identical.
  std::mt19937 rng(seed ? std::stoul(seed) : 12345);
  // Plain, unique, descending numeric and long keys, each in a shape the tree handles differently.
  std::vector<Model> models = {
      Model(tag_spec("NAME", "UPPER(NAME)", 'C', 12)),
      Model(tag_spec("UNI", "CODE", 'C', 3, true)),
      Model(tag_spec("NUMD", "AMOUNT", 'N', 8, false, true)),
      Model(tag_spec("LONG", "DIRECCION", 'C', 60)),
  };
  platform::File file;
  open_for_work(file, path);
  auto index = CdxIndex::create(file, false);

  // Bulk build over 3000 records, every third one outside the FOR condition of LONG.
  const std::uint32_t initial = 3000;
  for (std::size_t t = 0; t < models.size(); ++t) {
    VectorSource source;
    for (std::uint32_t r = 1; r <= initial; ++r) {
      // t == 3 is LONG, so 1000 of its 3000 records stay out of the tag.
      if (t == 3 && r % 3 == 0) {
        source.keys.push_back(std::nullopt);
        continue;
      }
      source.keys.push_back(random_key(rng, models[t].info()));
      // For the unique tag the model refuses later duplicates. Records are added in ascending
      // order, so the walk comparison expects the bulk build to keep the lowest record number of
      // each key.
      models[t].insert(*source.keys.back(), r);
    }
    // Tags are created in model order, so tag number t matches models[t].
    index->create_tag(models[t].info(), source);
  }

  // Checks the tree structure, the full walk and the count for every tag, then reopens through a
  // second read-only handle so that the bytes on disk, not only the cache, must agree.
  auto verify = [&](const std::string& phase) {
    SCOPED_TRACE(phase);
    ASSERT_EQ(cdx_check(*index), "");
    for (std::size_t t = 0; t < models.size(); ++t) {
      ASSERT_EQ(walk(*index, static_cast<int>(t)), models[t].walk()) << models[t].info().name;
      EXPECT_EQ(index->key_count(static_cast<int>(t)), models[t].size());
    }
    // A fresh open of the file sees the same.
    platform::File again;
    ASSERT_EQ(again.open(path, platform::OpenAccess::kReadOnly, platform::OpenShare::kShared), 0);
    // type_by_name gives NUMD its 'N' type; the others are 'C'.
    auto reopened = CdxIndex::open(again, false, type_by_name);
    ASSERT_EQ(reopened->tag_count(), static_cast<int>(models.size()));
    for (std::size_t t = 0; t < models.size(); ++t)
      ASSERT_EQ(walk(*reopened, static_cast<int>(t)), models[t].walk());
  };
  verify("bulk build");

  // Record numbers only grow, so an inserted (key, recno) pair is never already present. On a
  // non-unique tag an insert must therefore always succeed.
  std::uint32_t next_rec = initial + 1;
  // count operations on random tags; insert_percent is the chance of an insert, and rec_step the
  // gap between successive record numbers.
  auto random_ops = [&](int count, int insert_percent, std::uint32_t rec_step) {
    for (int i = 0; i < count; ++i) {
      auto t = std::uniform_int_distribution<std::size_t>(0, models.size() - 1)(rng);
      Model& model = models[t];
      // An empty model forces an insert, because nth would have nothing to pick.
      bool insert =
          model.size() == 0 || std::uniform_int_distribution<int>(0, 99)(rng) < insert_percent;
      if (insert) {
        std::string key = random_key(rng, model.info());
        std::uint32_t rec = next_rec;
        next_rec += rec_step;
        // The index and the model must agree, including on refusing a duplicate key in the unique
        // tag.
        ASSERT_EQ(index->insert_key(static_cast<int>(t), key, rec), model.insert(key, rec));
      } else {
        auto [key, rec] =
            model.nth(std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng));
        // The entry comes from the model, so it must exist; the second delete proves it is really
        // gone.
        ASSERT_TRUE(index->delete_key(static_cast<int>(t), key, rec));
        model.erase(key, rec);
        ASSERT_FALSE(index->delete_key(static_cast<int>(t), key, rec));
      }
    }
  };
  // About 70% inserts grow the trees well past their bulk-built size.
  random_ops(4000, 70, 1);
  verify("growth");
  random_ops(3000, 50, 37);  // record numbers beyond 65535 widen the leaves
  verify("mixed, wide record numbers");
  // Mostly deletes shrink the trees, driving merges and page frees.
  random_ops(9000, 15, 1);
  verify("shrink");
  // Everything out: every tree falls back to an empty root leaf.
  for (std::size_t t = 0; t < models.size(); ++t)
    while (models[t].size()) {
      // Deleting from the middle each time empties the tree from the inside out rather than from
      // one end.
      auto [key, rec] = models[t].nth(models[t].size() / 2);
      ASSERT_TRUE(index->delete_key(static_cast<int>(t), key, rec));
      models[t].erase(key, rec);
    }
  verify("empty");
  // Only inserts, so the emptied trees must grow again from their empty root leaves.
  random_ops(2000, 100, 1);
  verify("regrowth");
}

// 20000 ascending numeric keys go into an empty tag; the tag header must stay untouched and the
// file small.
TEST_F(CdxRandomized, AscendingAppendsFillLeavesAndKeepTheRoot) {
  const std::string path = dir.file("append.cdx");
  platform::File file;
  ASSERT_EQ(file.create(path), 0);
  auto index = CdxIndex::create(file, false);
  // A source with no records builds an empty tag.
  VectorSource none;
  index->create_tag(tag_spec("NUM", "ID", 'N', 8), none);
  std::string before = read_file(path);
  std::uint32_t root = 0;
  for (int i = 0; i < 4; ++i) root = root << 8 | static_cast<unsigned char>(before[0x600 + i]);
  for (std::uint32_t r = 1; r <= 20000; ++r)
    ASSERT_TRUE(index->insert_key(0, cdx_numeric_key(r), r));
  ASSERT_EQ(cdx_check(*index), "");
  EXPECT_EQ(index->key_count(0), 20000u);
  // The size bound is computed in integer arithmetic: 160000 / 488 = 327, times 512 is 167424, and
  // times 3/2 is 251136 bytes.
  std::string after = read_file(path);
  // The root offset lives in the tag header, so identical header bytes show that the root page
  // stayed where it was.
  EXPECT_EQ(after.substr(0x600, 1024), before.substr(0x600, 1024)) << "tag header rewritten";
  // Appends in key order leave the leaves nearly full: far fewer pages than half-full ones.
  EXPECT_LT(after.size(), 20000u * 8 / 488 * 512 * 3 / 2);
  (void)root;
}

// Six records: 1 BETA, 2 ALFA, 3 BETA, 4 DELTA, 5 ALFA, 6 GAMMA. Ascending, they read ALFA2 ALFA5
// BETA1 BETA3 DELTA4 GAMMA6; descending, the exact reverse.
TEST(CdxIndex, SeekSemanticsOnBothDirections) {
  TempDir dir;
  platform::File file;
  ASSERT_EQ(file.create(dir.file("seek.cdx")), 0);
  auto index = CdxIndex::create(file, false);
  VectorSource source;
  for (const char* k : {"BETA", "ALFA", "BETA", "DELTA", "ALFA", "GAMMA"})
    source.keys.push_back(cdx_character_key(k, 6));
  index->create_tag(tag_spec("UP", "K", 'C', 6), source);
  // The same source feeds both tags, so they hold the same entries in opposite order.
  index->create_tag(tag_spec("DOWN", "K", 'C', 6, false, true), source);
  struct Case {
    const char* tag;
    const char* key;
    bool last;
    bool found;
    std::uint32_t recno;  // 0: eof
  } cases[] = {
      {"UP", "BETA", false, true, 1},   {"UP", "BETA", true, true, 3},
      {"UP", "B", false, true, 1},      {"UP", "C", false, false, 4},
      {"UP", "C", true, false, 4},      {"UP", "Z", false, false, 0},
      {"UP", "", false, true, 2},       {"UP", "ALFA  X", false, true, 2},
      {"DOWN", "BETA", false, true, 3}, {"DOWN", "BETA", true, true, 1},
      {"DOWN", "C", false, false, 3},   {"DOWN", "A", false, true, 5},
      {"DOWN", "0", false, false, 0},   {"DOWN", "Z", false, false, 6},
  };
  // Worked cases: UP "C" misses and lands on DELTA4, the next greater key. DOWN "C" lands on
  // BETA3, the next entry in descending order. DOWN "0" runs past every key, giving eof.
  for (const auto& c : cases) {
    CdxCursor cursor(*index, index->find_tag(c.tag));
    EXPECT_EQ(cursor.seek(c.key, c.last), c.found) << c.tag << " " << c.key;
    EXPECT_EQ(cursor.recno(), c.recno) << c.tag << " " << c.key;
    // recno() answers 0 exactly at eof, so the two checks must agree.
    EXPECT_EQ(cursor.eof(), c.recno == 0);
  }
  CdxCursor cursor(*index, 0);
  EXPECT_TRUE(cursor.find(cdx_character_key("BETA", 6), 3));
  // (BETA, 2) does not exist; the following entry in tag order is BETA3, so the cursor stays
  // there.
  EXPECT_FALSE(cursor.find(cdx_character_key("BETA", 6), 2));
  EXPECT_EQ(cursor.recno(), 3u);
  EXPECT_TRUE(cursor.first());
  // UP starts at ALFA2. Moving before it fails and sets bof, but the cursor stays on that entry.
  EXPECT_FALSE(cursor.prev());
  EXPECT_TRUE(cursor.bof());
  EXPECT_EQ(cursor.recno(), 2u);
}

TEST(CdxIndex, CursorFollowsChangesUnderIt) {
  TempDir dir;
  platform::File file;
  ASSERT_EQ(file.create(dir.file("moving.cdx")), 0);
  auto index = CdxIndex::create(file, false);
  VectorSource source;
  // Record i + 1 holds key 2i, so key 1000 belongs to record 501 and every key is even.
  for (int i = 0; i < 2000; ++i) source.keys.push_back(cdx_numeric_key(i * 2));
  index->create_tag(tag_spec("NUM", "N", 'N', 8), source);
  CdxCursor c(*index, 0);
  ASSERT_TRUE(c.seek(cdx_numeric_key(1000)));
  ASSERT_EQ(c.recno(), 501u);
  // The entry under the cursor goes away; the walk goes on from the next one.
  ASSERT_TRUE(index->delete_key(0, cdx_numeric_key(1000), 501));
  for (int i = 0; i < 300; ++i) index->insert_key(0, cdx_numeric_key(1001 + 2 * i), 5000 + i);
  ASSERT_TRUE(c.next());
  // The smallest key after the removed 1000 is now the inserted 1001.
  EXPECT_EQ(c.key(), cdx_numeric_key(1001));
  ASSERT_TRUE(c.prev());
  // Going back passes over the removed 1000 to 998, record 500.
  EXPECT_EQ(c.recno(), 500u);
}

TEST(CdxIndex, ManyTagsSplitTheDirectoryAndKeepCreationOrder) {
  TempDir dir;
  const std::string path = dir.file("many.cdx");
  platform::File file;
  open_for_work(file, path);
  auto index = CdxIndex::create(file, false);
  VectorSource source;
  for (int i = 0; i < 300; ++i)
    source.keys.push_back(cdx_character_key(std::to_string(i * 7919 % 1000), 20));
  std::vector<std::string> names;
  for (int i = 0; i < 80; ++i) {
    // 37 and 80 share no factor, so (i * 37) % 80 visits each of 0..79 once. The 80 names are
    // distinct and their creation order differs from their sorted order.
    names.push_back("T" + std::to_string((i * 37) % 80) + "x");
    index->create_tag(tag_spec(names.back(), "F" + std::to_string(i), 'C', 20), source);
  }
  // Replacing a tag moves it to the end.
  index->create_tag(tag_spec(names[3], "OTHER", 'C', 20), source);
  // The model mirrors the replacement: names[3] moves to the end and the rest shift left.
  names.push_back(names[3]);
  names.erase(names.begin() + 3);
  // names[10] is read after that shift, so it names the tag now at position 10.
  index->delete_tag(index->find_tag(names[10]));
  names.erase(names.begin() + 10);
  ASSERT_EQ(cdx_check(*index), "");
  platform::File again;
  ASSERT_EQ(again.open(path, platform::OpenAccess::kReadOnly, platform::OpenShare::kShared), 0);
  auto reopened = CdxIndex::open(again, false, nullptr);
  ASSERT_EQ(reopened->tag_count(), static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string upper = names[i];
    // Stored names are upper-cased, while find_tag below is given the mixed-case name and must
    // still match.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(reopened->tag(static_cast<int>(i)).name, upper);
    EXPECT_EQ(reopened->find_tag(names[i]), static_cast<int>(i));
  }
  EXPECT_EQ(reopened->tag(static_cast<int>(names.size()) - 1).key_expr, "OTHER");
  // Every tag is built from all 300 records of the same source.
  EXPECT_EQ(reopened->key_count(0), 300u);
  EXPECT_EQ(cdx_check(*reopened), "");
}

TEST(CdxIndex, RebuildAndZapStartTheFileAfresh) {
  TempDir dir;
  const std::string path = dir.file("zap.cdx");
  platform::File file;
  ASSERT_EQ(file.create(path), 0);
  auto index = CdxIndex::create(file, false);
  VectorSource source;
  for (int i = 0; i < 500; ++i)
    source.keys.push_back(cdx_character_key("K" + std::to_string(i), 10));
  index->create_tag(tag_spec("A", "A", 'C', 10), source);
  // Keys K0..K499 are all distinct, so the unique tag keeps all 500 entries. The FOR text is only
  // stored, because key_of decides membership.
  index->create_tag(tag_spec("B", "B", 'C', 10, true, false, "X > 1"), source);
  for (int i = 0; i < 200; ++i)
    index->insert_key(0, cdx_character_key("N" + std::to_string(i), 10), 600 + i);
  index->zap();
  // The zapped file is 4608 bytes no matter what the tags held before.
  EXPECT_EQ(fs::file_size(path), 1024u + 512u + 2u * 1536u);
  EXPECT_EQ(index->key_count(0), 0u);
  // zap empties the trees but keeps each tag's description.
  EXPECT_EQ(index->tag(1).for_expr, "X > 1");
  EXPECT_TRUE(index->tag(1).unique);
  // Only records 1..100 remain for the rebuild.
  source.keys.resize(100);
  std::vector<CdxKeySource*> sources{&source, &source};
  index->rebuild(sources);
  EXPECT_EQ(index->key_count(0), 100u);
  EXPECT_EQ(cdx_check(*index), "");
  // The same tags built from scratch give the same bytes.
  const std::string fresh = dir.file("fresh.cdx");
  {
    // A bag created afresh from the same specs and source; identical bytes show that rebuild
    // leaves no trace of the earlier contents.
    platform::File other;
    ASSERT_EQ(other.create(fresh), 0);
    auto bag = CdxIndex::create(other, false);
    bag->create_tag(index->tag(0), source);
    bag->create_tag(index->tag(1), source);
  }
  EXPECT_EQ(read_file(path), read_file(fresh));
}

TEST(CdxIndex, FreedPagesAreReused) {
  TempDir dir;
  const std::string path = dir.file("free.cdx");
  platform::File file;
  ASSERT_EQ(file.create(path), 0);
  auto index = CdxIndex::create(file, false);
  VectorSource source;
  for (int i = 0; i < 3000; ++i) source.keys.push_back(cdx_numeric_key(i));
  index->create_tag(tag_spec("NUM", "N", 'N', 8), source);
  // Record i + 1 holds key i, so every entry is removed and the tree falls back to its root.
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(index->delete_key(0, cdx_numeric_key(i), i + 1));
  auto size = fs::file_size(path);
  std::string bytes = read_file(path);
  // Offset 4 holds the free list head, which the deletes must have set.
  EXPECT_NE(bytes.substr(4, 4), std::string(4, '\0')) << "free list head";
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(index->insert_key(0, cdx_numeric_key(i), i + 1));
  // Re-adding the same entries must fit in the freed pages, leaving the file size unchanged.
  EXPECT_EQ(fs::file_size(path), size);
  EXPECT_EQ(cdx_check(*index), "");
}

TEST(CdxIndex, SharedUseLocksAndBumpsTheCounter) {
  TempDir dir;
  const std::string path = dir.file("shared.cdx");
  {
    platform::File file;
    ASSERT_EQ(file.create(path), 0);
    // Built without shared use, so no change counter is bumped; the check below expects 0.
    auto index = CdxIndex::create(file, false);
    VectorSource source;
    for (int i = 0; i < 100; ++i) source.keys.push_back(cdx_numeric_key(i));
    index->create_tag(tag_spec("NUM", "N", 'N', 8), source);
  }
  {
    // Built tag by tag in shared use, the counter ends equal to the number of tags created.
    const std::string other = dir.file("shared_built.cdx");
    platform::File file;
    open_for_work(file, other);
    auto index = CdxIndex::create(file, true);
    VectorSource source;
    source.keys.push_back(cdx_numeric_key(1));
    index->create_tag(tag_spec("NUM", "N", 'N', 8), source);
    index->create_tag(tag_spec("NUM2", "N", 'N', 8), source);
    std::string b = read_file(other);
    // The counter is big-endian at offset 8; two shared tag creations make it 2.
    EXPECT_EQ(b.substr(8, 4), std::string("\0\0\0\2", 4));
  }
  // Reads the big-endian change counter at bytes 8..11 of the file on disk.
  auto counter = [&] {
    std::string b = read_file(path);
    std::uint32_t v = 0;
    for (int i = 8; i < 12; ++i) v = v << 8 | static_cast<unsigned char>(b[i]);
    return v;
  };
  EXPECT_EQ(counter(), 0u);
  platform::File a, b;
  ASSERT_EQ(a.open(path, platform::OpenAccess::kReadWrite, platform::OpenShare::kShared), 0);
  ASSERT_EQ(b.open(path, platform::OpenAccess::kReadWrite, platform::OpenShare::kShared), 0);
  // Two handles on one file, each with its own page cache, act as two processes.
  auto one = CdxIndex::open(a, true, type_by_name);
  auto two = CdxIndex::open(b, true, type_by_name);
  EXPECT_EQ(one->key_count(0), 100u);
  EXPECT_EQ(two->key_count(0), 100u);  // both have pages cached now
  {
    // Both inserts go under one exclusive lock, so the counter rises by one, not two.
    CdxIndex::WriteScope scope(*one);
    one->insert_key(0, cdx_numeric_key(1000), 101);
    one->insert_key(0, cdx_numeric_key(-1), 102);
    scope.commit();
  }
  EXPECT_EQ(counter(), 1u);
  // The other handle sees the change although it had the old pages cached.
  EXPECT_EQ(two->key_count(0), 102u);
  CdxCursor c(*two, 0);
  ASSERT_TRUE(c.first());
  // Key -1 is the smallest, so record 102 comes first.
  EXPECT_EQ(c.recno(), 102u);
  // A single write outside a scope commits on its own and bumps the counter to 2.
  two->delete_key(0, cdx_numeric_key(1000), 101);
  EXPECT_EQ(counter(), 2u);
  EXPECT_EQ(one->key_count(0), 101u);
  // A scope left without commit writes nothing.
  std::string before = read_file(path);
  {
    // The scope ends without commit(), so its insert is dropped before anything reaches the file.
    CdxIndex::WriteScope scope(*one);
    one->insert_key(0, cdx_numeric_key(5000), 103);
  }
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(one->key_count(0), 101u);
  EXPECT_EQ(cdx_check(*one), "");
}

TEST(CdxIndex, RefusesBadSpecsAndKeys) {
  TempDir dir;
  platform::File file;
  ASSERT_EQ(file.create(dir.file("bad.cdx")), 0);
  auto index = CdxIndex::create(file, false);
  VectorSource source;
  source.keys.push_back(cdx_numeric_key(1));
  // Each spec is refused: empty name, empty key expression, numeric key length 4, logical length
  // 2, character length 0, an unknown type, and 300-byte expressions.
  for (const CdxTagInfo& spec :
       {tag_spec("", "X", 'C', 10), tag_spec("A", "", 'C', 10), tag_spec("A", "X", 'N', 4),
        tag_spec("A", "X", 'L', 2), tag_spec("A", "X", 'C', 0), tag_spec("A", "X", '?', 8),
        tag_spec("A", std::string(300, 'X'), 'C', 10, false, false, std::string(300, 'Y'))})
    EXPECT_THROW(index->create_tag(spec, source), Error) << spec.name << spec.key_type;
  // A refused spec leaves no tag behind.
  EXPECT_EQ(index->tag_count(), 0);
  // A key length of 500 is capped at 240, and the name is upper-cased.
  index->create_tag(tag_spec("long", "X", 'C', 500), source);  // cut to 240
  EXPECT_EQ(index->tag(0).key_length, 240);
  EXPECT_EQ(index->tag(0).name, "LONG");
  index->create_tag(tag_spec("N", "X", 'N', 8), source);
  // "short" is 5 bytes against the key length of 8 for tag N.
  EXPECT_THROW(index->insert_key(1, "short", 2), Error);
  // Only tags 0 and 1 exist, so tag 5 and the cursor on tag 7 are refused.
  EXPECT_THROW(index->insert_key(5, cdx_numeric_key(1), 2), Error);
  EXPECT_THROW(CdxCursor(*index, 7), Error);
  EXPECT_EQ(cdx_check(*index), "");
}

// ---------------------------------------------------------------- damaged files

void put32(std::string& b, std::size_t at, std::uint32_t v) {
  // Little-endian, as the directory and tag header fields are patched; put_be32 writes the
  // big-endian child links inside interior pages.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

void put_be32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

TEST(CdxDamage, DamagedFilesGiveACorruptionErrorAndAreNotWritten) {
  TempDir dir;
  const std::string good = dir.file("good.cdx");
  {
    platform::File file;
    ASSERT_EQ(file.create(good), 0);
    auto index = CdxIndex::create(file, false);
    VectorSource source;
    for (int i = 0; i < 400; ++i) source.keys.push_back(cdx_numeric_key(i));
    index->create_tag(tag_spec("NUM", "N", 'N', 8), source);
  }
  const std::string original = read_file(good);
  // Layout: directory 0x0/0x400, tag header 0x600, leaves from 0xA00, root interior after them.
  std::uint32_t root = 0;
  // The tag root is read little-endian from the start of the tag header.
  for (int i = 3; i >= 0; --i) root = root << 8 | static_cast<unsigned char>(original[0x600 + i]);
  // The root lies past the first leaf, so the interior-page cases below patch a real interior
  // node.
  ASSERT_GT(root, 0xA00u);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"truncated to its header", [](std::string& b) { b.resize(1000); }},
      {"truncated inside the tree", [](std::string& b) { b.resize(0xC00); }},
      {"directory flag cleared", [](std::string& b) { b[14] = 0x60; }},
      {"directory root out of range", [](std::string& b) { put32(b, 0, 0x7FFFFE00); }},
      {"directory root misaligned", [](std::string& b) { put32(b, 0, 0x401); }},
      {"tag root zero", [](std::string& b) { put32(b, 0x600, 0); }},
      {"key length too large", [](std::string& b) { b[0x600 + 12] = 0x2C, b[0x600 + 13] = 1; }},
      {"key length wrong for type", [](std::string& b) { b[0x600 + 12] = 6; }},
      {"tag header points into the void",
       [](std::string& b) { b[0x400 + 24] = 0, b[0x400 + 25] = 0x7F; }},
      {"key text beyond the pool",
       [](std::string& b) {
         b[0x600 + 508] = 1, b[0x600 + 509] = 2, b[0x600 + 510] = 0, b[0x600 + 511] = 0;
       }},
      {"pool lengths overflow", [](std::string& b) { b[0x600 + 510] = 0x10, b[0x600 + 511] = 2; }},
      {"child points to itself", [root](std::string& b) { put_be32(b, root + 12 + 12, root); }},
      {"child points to the header",
       [root](std::string& b) { put_be32(b, root + 12 + 12, 0x600); }},
      {"interior count too large", [root](std::string& b) { b[root + 2] = 40; }},
      {"unknown page type", [](std::string& b) { b[0xA00] = 7; }},
      {"leaf widths inconsistent", [](std::string& b) { b[0xA00 + 20] = 30; }},
      {"leaf keys longer than the key", [](std::string& b) { b[0xA00 + 24 + 2] = 0xFF; }},
      {"leaf count too large", [](std::string& b) { b[0xA00 + 2] = 0xFF, b[0xA00 + 3] = 0; }},
      {"leaf chain loops", [](std::string& b) { put32(b, 0xC00 + 8, 0xA00); }},
      {"leaf chain to itself", [](std::string& b) { put32(b, 0xA00 + 8, 0xA00); }},
  };
  // Each case damages a fresh copy of the good file. Whatever step meets the damage must throw a
  // corruption error that carries the file name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = original;
    c.damage(bytes);
    const std::string path = dir.file("bad.cdx");
    write_file(path, bytes);
    platform::File file;
    ASSERT_EQ(file.open(path, platform::OpenAccess::kReadWrite, platform::OpenShare::kExclusive),
              0);
    try {
      auto index = CdxIndex::open(file, false, type_by_name);
      // Each of these reads the whole tree one way or another.
      std::uint64_t n = index->key_count(0);
      CdxCursor cursor(*index, 0);
      std::uint64_t walked = 0;
      // The walks stop after n and 2n steps, so a looping leaf chain cannot run forever.
      for (bool ok = cursor.first(); ok && walked <= n; ok = cursor.next()) ++walked;
      for (bool ok = cursor.last(); ok && walked <= 2 * n; ok = cursor.prev()) ++walked;
      std::string problems = cdx_check(*index);
      // Writing to a damaged tree must fail too, so reaching the next line is itself a failure.
      index->insert_key(0, cdx_numeric_key(-5), 999);
      ADD_FAILURE() << "no error; check said: " << problems;
    } catch (const Error& e) {
      EXPECT_EQ(e.genCode, kGenCorruption) << e.description;
      EXPECT_EQ(e.fileName, path);
    }
    file.close();
    // Neither the failed insert nor any read may have changed a single byte.
    EXPECT_EQ(read_file(path), bytes) << "a damaged file was written";
  }
}

}  // namespace
}  // namespace xbase
