#include "xbase/fpt_file.h"

#include <gtest/gtest.h>

#include "xbase/table_test_util.h"

namespace xbase {
namespace {

using testing::read_bytes;
using testing::TempDir;

std::uint32_t be32_at(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
}

TEST(FptFile, ReusesBlocksThatFitAndAppendsTheRest) {
  TempDir dir;
  std::string path = dir.file("m.fpt");
  {
    platform::File f;
    ASSERT_EQ(f.create(path), 0);
    FptFile::initialise(f);
  }
  int os = 0;
  auto shared = open_shared_file(path, platform::OpenAccess::kReadWrite,
                                 platform::OpenShare::kExclusive, &os);
  ASSERT_TRUE(shared);
  FptFile memo(shared, false, this);
  struct Step {
    std::uint64_t old_block;
    std::size_t length;
    std::uint64_t expect_block;
    std::uint32_t expect_next_free;
  } steps[] = {
      {0, 100, 16, 18},   // 108 bytes: two blocks
      {16, 50, 16, 18},   // fits its own blocks: rewritten in place
      {16, 200, 18, 22},  // does not fit: moves to the next free block
      {18, 0, 0, 22},     // empty: no block, nothing allocated
      {0, 56, 22, 23},    // exactly one block: no end marker needed
  };
  std::uint32_t counter = 0;
  for (const Step& s : steps) {
    std::string text(s.length, char('a' + s.length % 26));
    std::uint64_t block = memo.write(s.old_block, text);
    EXPECT_EQ(block, s.expect_block);
    EXPECT_EQ(memo.read(block), text);
    std::string bytes = read_bytes(path);
    EXPECT_EQ(be32_at(bytes, 0), s.expect_next_free);
    EXPECT_EQ(bytes.size(), std::size_t(s.expect_next_free) * 64);
    if (block == std::uint64_t(s.expect_next_free) - ((s.length + 8 + 63) / 64)) ++counter;
    EXPECT_EQ(std::uint32_t(std::uint8_t(bytes[532])), counter);
  }
  std::string bytes = read_bytes(path);
  EXPECT_EQ(std::uint8_t(bytes[18 * 64 + 4 * 64 - 1]), 0xAF);  // end of the 200-byte memo
  EXPECT_EQ(be32_at(bytes, 22 * 64), 1u);
  EXPECT_EQ(be32_at(bytes, 22 * 64 + 4), 56u);
  EXPECT_THROW(memo.read(23), Error);  // at the next free block
  EXPECT_THROW(memo.read(5000), Error);
  memo.reset();
  EXPECT_EQ(read_bytes(path).size(), 1024u);
}

}  // namespace
}  // namespace xbase
