/*
 * Tests zip_files by reading the archive back through libzip and by scanning its raw bytes.
 * Contents and methods come from read_archive, and the compression level comes from the flag bits
 * of each central directory entry. The failure cases check that no archive and no leftover file
 * remain in the folder.
 */
#include "support/zip_archive.h"

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "xbase/error.h"
#include "xbase/table_test_util.h"

namespace renova {
namespace {

using xbase::testing::read_bytes;
using xbase::testing::TempDir;
using xbase::testing::write_bytes;

struct Entry {
  std::string data;
  std::uint16_t method = 0;
};

// The archive read back through libzip.
std::map<std::string, Entry> read_archive(const std::string& path) {
  std::map<std::string, Entry> entries;
  int error = 0;
  // An archive that cannot be opened gives an empty map, which the entry count assertion then
  // reports.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, zip_uint64_t(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
    zip_fread(file, data.data(), st.size);
    zip_fclose(file);
    entries[st.name] = {data, st.comp_method};
  }
  zip_close(archive);
  return entries;
}

// The general-purpose flags of every central directory entry: for deflate, bit 1 alone says the
// entry was compressed at the maximum level.
std::vector<std::uint16_t> central_flags(const std::string& bytes) {
  std::vector<std::uint16_t> flags;
  // Each match of the central directory signature counts as an entry. Its flags are the two
  // little-endian bytes starting eight bytes after the signature.
  for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
       at = bytes.find("PK\x01\x02", at + 4))
    flags.push_back(std::uint16_t(std::uint8_t(bytes[at + 8]) | std::uint8_t(bytes[at + 9]) << 8));
  return flags;
}

std::string compressible(char seed) {
  std::string text;
  // 2000 lines whose names repeat every 37, so deflate shrinks them well below a quarter; the seed
  // keeps the two files' texts apart.
  for (int i = 0; i < 2000; ++i)
    text += "<Table Name=\"T" + std::to_string(i % 37) + seed + "\"/>\n";
  return text;
}

TEST(ZipArchive, FilesStoredByNameDeflatedAtTheGivenLevel) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "sub");
  write_bytes(dir.file("update.xml"), compressible('a'));
  write_bytes(dir.file("sub/update_common.xml"), compressible('b'));
  write_bytes(dir.file("empty.xml"), "");
  std::string archive = dir.file("EXE.zip");
  // Bytes that are not an archive sit under the archive's name and must be replaced.
  write_bytes(archive, "an older archive");

  struct Case {
    int level;
    std::uint16_t flags;  // deflate's level bits as libzip writes them
  } cases[] = {{9, 0x0002}, {1, 0x0004}};
  // Under the mask 0x0006, level 9 sets 0x0002 and level 1 sets 0x0004.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    zip_files(archive,
              {dir.file("update.xml"), dir.file("sub/update_common.xml"), dir.file("empty.xml")},
              c.level);
    auto entries = read_archive(archive);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["update.xml"].data, compressible('a'));
    // Stored without the sub folder.
    EXPECT_EQ(entries["update_common.xml"].data, compressible('b'));
    EXPECT_EQ(entries["empty.xml"].data, "");
    EXPECT_EQ(entries["update.xml"].method, ZIP_CM_DEFLATE);
    std::string bytes = read_bytes(archive);
    EXPECT_LT(bytes.size(), compressible('a').size() / 4);
    // Entries follow the order of the list, so the first two flags belong to the two XML texts.
    auto flags = central_flags(bytes);
    ASSERT_EQ(flags.size(), 3u);
    // The empty file may be stored; the others carry the level.
    EXPECT_EQ(flags[0] & 0x0006, c.flags);
    EXPECT_EQ(flags[1] & 0x0006, c.flags);
  }
}

TEST(ZipArchive, FailuresLeaveNoArchive) {
  TempDir dir;
  write_bytes(dir.file("a.xml"), "<a/>");
  // In the second case, the failure comes with the first file already added to the open archive.
  struct Case {
    const char* name;
    std::string archive;
    std::vector<std::string> files;
  } cases[] = {
      {"nothing to pack", dir.file("x.zip"), {}},
      {"a file that does not exist", dir.file("x.zip"), {dir.file("a.xml"), dir.file("b.xml")}},
      {"archive folder missing", dir.file("missing/x.zip"), {dir.file("a.xml")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(zip_files(c.archive, c.files, 9), xbase::Error);
    EXPECT_FALSE(std::filesystem::exists(c.archive));
  }
  // Only a.xml remains, so no temporary archive was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no leftovers
}

}  // namespace
}  // namespace renova
