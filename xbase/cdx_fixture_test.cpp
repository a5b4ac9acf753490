// Reads every index the runtime wrote among the shared fixtures and compares it with what the
// fixture manifests say: tags, key sizes, record orders and seek results; checks the files'
// invariants; and rebuilds the bulk-built tags, which must come out byte for byte the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "xbase/cdx_builder.h"
#include "xbase/cdx_check.h"
#include "xbase/cdx_index.h"
#include "xbase/cdx_key.h"
#include "xbase/date.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;

// Each fixture is read as name.txt (the manifest) and name.cdx (the index) from this directory.
const fs::path kFixtures = fs::path(RENOVA_SHARED_DIR) / "fixtures" / "runtime";

// One tag as the manifest gives it. order is filled for short tags, and first/last for long ones.
// Any record number written with a trailing '*' in these lists also goes into Manifest::deleted.
struct ManifestTag {
  std::string name, key, for_expr;
  char type = 'C';
  int size = 0;
  bool unique = false, descending = false;
  std::uint64_t count = 0;
  std::vector<std::uint32_t> order, first, last;  // full order, or its first and last 50
};

struct ManifestSeek {
  std::string tag, key;
  bool soft = false, last = false;
  std::string result;  // "found N", "not found, eof", "not found, at N"
};

struct Manifest {
  std::uint32_t records = 0;
  std::vector<ManifestTag> tags;
  std::vector<ManifestSeek> seeks;
  std::set<std::uint32_t> deleted;
};

// "\xD1" escapes in the manifests stand for Windows-1252 bytes.
std::string unescape(const std::string& s) {
  // Turns a backslash, 'x' and two hex digits into that one byte and copies everything else, so
  // "A\xD1B" becomes 'A', byte 0xD1, 'B'.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() + 0 && s[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Parses whitespace-separated record numbers: "12 7* 3" gives {12, 7, 3} and adds 7 to deleted.
std::vector<std::uint32_t> numbers(const std::string& text, std::set<std::uint32_t>& deleted) {
  std::vector<std::uint32_t> out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    bool star = word.back() == '*';
    if (star) word.pop_back();
    auto n = static_cast<std::uint32_t>(std::stoul(word));
    if (star) deleted.insert(n);
    out.push_back(n);
  }
  return out;
}

// Returns the rest of the line after the first occurrence of label, or an empty string when the
// label is absent.
std::string after(const std::string& line, const std::string& label) {
  auto at = line.find(label);
  return at == std::string::npos ? "" : line.substr(at + label.size());
}

Manifest read_manifest(const std::string& name) {
  Manifest m;
  std::ifstream in(kFixtures / (name + ".txt"));
  std::string line;
  while (std::getline(in, line)) {
    // Lines are matched by prefix with rfind(..., 0). A tag line starts a new ManifestTag, and the
    // indented lines after it fill in that latest tag.
    if (line.rfind("records ", 0) == 0) m.records = std::stoul(line.substr(8));
    if (line.rfind("tag ", 0) == 0) {
      ManifestTag t;
      std::istringstream(line.substr(4)) >> t.size >> t.name;
      t.size = 0;
      m.tags.push_back(t);
      continue;
    }
    // Indented lines that come before the first tag line are ignored.
    if (m.tags.empty()) continue;
    ManifestTag& t = m.tags.back();
    if (line.rfind("  key ", 0) == 0) t.key = line.substr(6);
    if (line.rfind("  for ", 0) == 0) t.for_expr = line.substr(6);
    // One line carries the unique, descend, keytype and keysize fields, each found by its label
    // anywhere in the line.
    if (line.rfind("  unique ", 0) == 0) {
      t.unique = after(line, "unique ")[0] == 'T';
      t.descending = after(line, "descend ")[0] == 'T';
      t.type = after(line, "keytype ")[0];
      t.size = std::stoi(after(line, "keysize "));
    }
    if (line.rfind("  ordKeyCount ", 0) == 0) t.count = std::stoull(line.substr(14));
    if (line.rfind("  order first 50: ", 0) == 0) t.first = numbers(line.substr(18), m.deleted);
    if (line.rfind("  order last 50: ", 0) == 0) t.last = numbers(line.substr(17), m.deleted);
    // The first-50 and last-50 lines also begin with "  order ", so this branch tells them apart
    // by the absence of "50:".
    if (line.rfind("  order ", 0) == 0 && line.find("50:") == std::string::npos)
      t.order = numbers(line.substr(8), m.deleted);
    if (line.rfind("seek ", 0) == 0) {
      ManifestSeek s;
      std::string rest = line.substr(5);
      s.tag = rest.substr(0, rest.find(' '));
      rest = rest.substr(rest.find(' ') + 1);
      // A quoted key runs up to the quote before " soft", so it may hold spaces and escapes. An
      // unquoted key ends at the first space.
      if (rest[0] == '"') {
        auto close = rest.find("\" soft");
        s.key = unescape(rest.substr(1, close - 1));
        rest = rest.substr(close + 1);
      } else {
        s.key = rest.substr(0, rest.find(' '));
        rest = rest.substr(rest.find(' '));
      }
      s.soft = after(rest, "soft ")[0] == 'T';
      s.last = after(rest, "last ")[0] == 'T';
      s.result = after(rest, "-> ");
      m.seeks.push_back(s);
    }
  }
  return m;
}

// Seek values of the manifests: "N:12.5", "D:20000229", "D:empty", "L:T", or text.
std::string seek_bytes(const std::string& key, char type) {
  // Typed seek values are turned into key bytes by the same encoders the index keys use; any other
  // value is used as raw text.
  if (key.rfind("N:", 0) == 0) return cdx_numeric_key(std::stod(key.substr(2)));
  if (key.rfind("D:", 0) == 0)
    return cdx_date_key(key == "D:empty" ? kEmptyDate : xbase::stod(key.substr(2)));
  if (key.rfind("L:", 0) == 0) return cdx_logical_key(key[2] == 'T');
  (void)type;
  return key;
}

class Fixture {
 public:
  // manifest is declared first, so it is read before open runs the key-type callback, which looks
  // each tag up by name there; a tag missing from the manifest opens as a character key.
  explicit Fixture(const std::string& name) : manifest(read_manifest(name)) {
    path = (kFixtures / (name + ".cdx")).string();
    EXPECT_EQ(file.open(path, platform::OpenAccess::kReadOnly, platform::OpenShare::kShared), 0);
    index = CdxIndex::open(file, false, [this](const CdxTagInfo& info) {
      for (const auto& t : manifest.tags)
        if (t.name == info.name) return t.type;
      return 'C';
    });
  }
  Manifest manifest;
  std::string path;
  platform::File file;
  std::unique_ptr<CdxIndex> index;
};

// Everything a walk of one tag yields, in tag order.
std::vector<std::pair<std::string, std::uint32_t>> walk(CdxIndex& index, int tag) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  CdxCursor c(index, tag);
  for (bool ok = c.first(); ok; ok = c.next()) out.emplace_back(std::string(c.key()), c.recno());
  return out;
}

// The runtime's SEEK with deleted records hidden: skip hidden entries in the seek's direction,
// then decide whether the entry reached still matches.
std::string emulate_seek(CdxIndex& index, int tag, const std::string& key, bool soft, bool last,
                         const std::set<std::uint32_t>& deleted) {
  // seek places the cursor even when nothing matches. The loop then steps over deleted records in
  // the seek's direction, which is backwards when last is set.
  CdxCursor c(index, tag);
  c.seek(key, last);
  while (!c.eof() && deleted.count(c.recno())) {
    if (last ? !c.prev() : !c.next()) {
      // prev() fails with bof set only after leaving the cursor on the first entry, which is
      // deleted; next() moves past it, and the test below decides whether the new entry is
      // visible.
      if (c.bof()) c.next();  // ran off the front: nothing visible before
      break;
    }
  }
  if (c.eof() || deleted.count(c.recno())) return soft ? "not found, eof" : "not found, eof";
  // Only as many seek bytes as the key holds are compared: seeking "ABCDEF" on a 4-byte key
  // compares "ABCD".
  std::string k = key.substr(0, std::min(key.size(), c.key().size()));
  bool found = cdx_compare_prefix(index.tag(tag), c.key(), k) == 0;
  if (found) return "found " + std::to_string(c.recno());
  // A hard seek that misses reports eof, whatever entry the cursor reached.
  if (!soft) return "not found, eof";
  return "not found, at " + std::to_string(c.recno());
}

class CdxFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(CdxFixture, TagsOrdersAndSeeksMatchTheManifest) {
  Fixture fx(GetParam());
  CdxIndex& index = *fx.index;
  const Manifest& m = fx.manifest;
  // Tags are compared by position, so open's order, which is by header offset, must equal the
  // manifest's order.
  ASSERT_EQ(index.tag_count(), static_cast<int>(m.tags.size()));
  for (int i = 0; i < index.tag_count(); ++i) {
    const ManifestTag& t = m.tags[i];
    SCOPED_TRACE(t.name);
    const CdxTagInfo& info = index.tag(i);
    EXPECT_EQ(info.name, t.name);
    EXPECT_EQ(info.key_expr, t.key);
    EXPECT_EQ(info.for_expr, t.for_expr);
    EXPECT_EQ(info.key_length, t.size);
    EXPECT_EQ(info.unique, t.unique);
    EXPECT_EQ(info.descending, t.descending);
    EXPECT_EQ(index.find_tag(t.name), i);
    auto entries = walk(index, i);
    EXPECT_EQ(entries.size(), t.count);
    EXPECT_EQ(index.key_count(i), t.count);
    std::vector<std::uint32_t> recnos;
    for (auto& e : entries) recnos.push_back(e.second);
    if (!t.order.empty()) {
      EXPECT_EQ(recnos, t.order);
    }
    // Long tags are checked only at both ends. A walk with fewer than 50 entries skips this check.
    if (!t.first.empty() && recnos.size() >= 50) {
      EXPECT_EQ(std::vector<std::uint32_t>(recnos.begin(), recnos.begin() + 50), t.first);
      EXPECT_EQ(std::vector<std::uint32_t>(recnos.end() - 50, recnos.end()), t.last);
    }
    // Walking backwards gives the same entries reversed.
    std::vector<std::uint32_t> back;
    // last() and prev() must visit exactly the forward entries in reverse; prev() returns false on
    // the first entry and so ends the loop.
    CdxCursor c(index, i);
    for (bool ok = c.last(); ok; ok = c.prev()) back.push_back(c.recno());
    EXPECT_EQ(std::vector<std::uint32_t>(back.rbegin(), back.rend()), recnos);
  }
  for (const ManifestSeek& s : m.seeks) {
    int tag = index.find_tag(s.tag);
    ASSERT_GE(tag, 0) << s.tag;
    std::string key = seek_bytes(s.key, index.tag(tag).key_type);
    EXPECT_EQ(emulate_seek(index, tag, key, s.soft, s.last, m.deleted), s.result)
        << "seek " << s.tag << " \"" << s.key << "\" soft " << s.soft << " last " << s.last;
  }
  // An empty report means cdx_check found no structural problem in any tree.
  EXPECT_EQ(cdx_check(index), "");
}

INSTANTIATE_TEST_SUITE_P(Runtime, CdxFixture,
                         ::testing::Values("vacia", "orden", "bytes", "clientes", "grande"));

// ---------------------------------------------------------------- byte-identical bulk builds

class MemorySink : public cdx::PageSink {
 public:
  // Hands out consecutive pages from start and keeps each written page in memory by offset, so the
  // test can compare the pages with the fixture file without writing to it.
  explicit MemorySink(std::uint32_t start) : next_(start) {}
  std::uint32_t allocate() override {
    std::uint32_t offset = next_;
    next_ += cdx::kPageSize;
    return offset;
  }
  void write(std::uint32_t offset, const std::string& page) override { pages[offset] = page; }
  std::map<std::uint32_t, std::string> pages;

 private:
  std::uint32_t next_;
};

std::string read_range(const std::string& path, std::uint64_t offset, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string b(size, '\0');
  in.read(b.data(), static_cast<std::streamsize>(size));
  b.resize(static_cast<std::size_t>(in.gcount()));
  return b;
}

// Reads 4 bytes little-endian: the bytes 01 00 00 00 at at give 1.
std::uint32_t le32_at(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Headers of tags in directory order of the bag (name, header offset), read the plain way.
TEST(CdxFixtureBuild, BulkBuiltTagsComeOutByteForByte) {
  // Each case is a fixture and one tag in it whose pages the bulk builder must reproduce exactly.
  struct Case {
    const char* fixture;
    const char* tag;
  } cases[] = {{"vacia", "CODIGO"},   {"vacia", "FECIMP"}, {"orden", "PALABRA"},
               {"orden", "UPALABRA"}, {"bytes", "B"},      {"grande", "NOMBRE"},
               {"grande", "IMPFEC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.tag);
    Fixture fx(c.fixture);
    int tag = fx.index->find_tag(c.tag);
    ASSERT_GE(tag, 0);
    const CdxTagInfo& info = fx.index->tag(tag);
    // The header offset: the directory lists it; find it by scanning header blocks for the key.
    std::uint32_t header = 0;
    std::string bytes = read_range(fx.path, 0, fs::file_size(fx.path));
    // Steps through the file in 512-byte steps from 0x600. A match is a page whose next page
    // starts with the key expression and its terminating null, that passes the two flag-byte
    // tests, and whose first word points beyond itself. The first match is used.
    for (std::uint32_t at = 0x600; at + 1024 <= bytes.size(); at += 512) {
      if (bytes.compare(at + 512, info.key_expr.size() + 1, info.key_expr.c_str(),
                        info.key_expr.size() + 1) == 0 &&
          static_cast<unsigned char>(bytes[at + 14]) < 0x80 && bytes[at + 15] == 1 &&
          le32_at(bytes, at) > at) {
        header = at;
        break;
      }
    }
    ASSERT_NE(header, 0u);
    // New pages start right after the two header pages, as build_tag does with append_pages(2) and
    // then one page at a time, so a matching build lands on the same offsets.
    MemorySink sink(header + 1024);
    // The record count comes from the manifest, just as build_tag passes source.record_count() to
    // the builder.
    cdx::BulkBuilder builder(info.key_length, cdx_fill_byte(info.key_type), fx.manifest.records,
                             sink);
    for (auto& [key, recno] : walk(*fx.index, tag)) builder.add(key, recno);
    std::uint32_t root = builder.finish();
    // The root the builder returns must equal the first word of the tag header, and every page
    // written must equal the file's bytes at its offset.
    EXPECT_EQ(root, le32_at(bytes, header));
    for (auto& [offset, page] : sink.pages)
      EXPECT_EQ(page, bytes.substr(offset, 512)) << "page 0x" << std::hex << offset;
  }
}

// Whole bags made through the index interface, tags created in the manifest's order.
class MapSource : public CdxKeySource {
 public:
  // Serves keys from a map by record number. key_of returns false for a record that has no key,
  // and build_tag leaves that record out of the tag.
  MapSource(std::uint32_t count, std::map<std::uint32_t, std::string> keys)
      : count_(count), keys_(std::move(keys)) {}
  std::uint32_t record_count() override { return count_; }
  bool key_of(std::uint32_t recno, std::string& key) override {
    auto it = keys_.find(recno);
    if (it == keys_.end()) return false;
    key = it->second;
    return true;
  }

 private:
  std::uint32_t count_;
  std::map<std::uint32_t, std::string> keys_;
};

// Builds each fixture again through create and create_tag, in the fixture's tag order, then
// compares the first MiB of the new file with the fixture's.
TEST(CdxFixtureBuild, WholeBagsComeOutByteForByte) {
  for (const char* name : {"vacia", "orden", "bytes"}) {
    SCOPED_TRACE(name);
    Fixture fx(name);
    fs::path out = fs::temp_directory_path() / (std::string("cdx_fixture_") + name + ".cdx");
    {
      platform::File file;
      ASSERT_EQ(file.create(out.string()), 0);
      auto bag = CdxIndex::create(file, false);
      for (int i = 0; i < fx.index->tag_count(); ++i) {
        std::map<std::uint32_t, std::string> keys;
        // Keys are stored by record number, so a record that the walk did not yield has no key and
        // stays out of the new tag.
        for (auto& [key, recno] : walk(*fx.index, i)) keys[recno] = key;
        MapSource source(fx.manifest.records, keys);
        bag->create_tag(fx.index->tag(i), source);
      }
    }
    EXPECT_EQ(read_range(out.string(), 0, 1 << 20), read_range(fx.path, 0, 1 << 20));
    fs::remove(out);
  }
}

}  // namespace
}  // namespace xbase
