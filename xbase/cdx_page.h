// The on-disk pieces of a compound index: 1024-byte header blocks and 512-byte node pages (leaf
// and interior), decoded into plain structures and encoded back byte for byte as the runtime
// writes them. No file access and no tree logic here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xbase::cdx {

constexpr int kPageSize = 512;
constexpr int kHeaderSize = 1024;
constexpr int kLeafHeader = 24;
constexpr int kLeafPayload = kPageSize - kLeafHeader;  // 488
constexpr int kInteriorHeader = 12;
constexpr std::uint32_t kNoPage = 0xFFFFFFFF;
constexpr std::uint32_t kDirectoryRoot = 0x400;
constexpr int kDirectoryKeyLength = 10;

// Option byte of a header block.
constexpr std::uint8_t kOptUnique = 0x01;
constexpr std::uint8_t kOptFor = 0x08;
constexpr std::uint8_t kOptCompact = 0x20;
constexpr std::uint8_t kOptCompound = 0x40;
constexpr std::uint8_t kOptDirectory = 0x80;

[[noreturn]] void corrupt(const std::string& path, const std::string& what);

struct Header {
  std::uint32_t root = 0;
  std::uint32_t free_head = 0;  // directory header only
  std::uint32_t counter = 0;    // directory header only
  int key_length = 0;
  std::uint8_t options = 0;
  bool descending = false;
  bool ignore_case = false;
  std::string key_expr;
  std::string for_expr;
};

// The block as the runtime builds it from zeros; directory = the header at offset 0.
std::string encode_header(const Header& header, bool directory);
// Validates what the runtime validates on open; throws a corruption error naming path and where.
Header decode_header(std::string_view block, long long file_size, const std::string& path,
                     std::uint32_t where);

// Entry-size rule of leaves: dup/trail bits from the key length, record bits grown byte by byte.
int count_bits(int key_length);                                 // bit length of L
int leaf_entry_bytes(int key_length, std::uint32_t max_recno);  // E for the largest record number
std::uint32_t leaf_rec_mask(int key_length, int entry_bytes);
int interior_capacity(int key_length);  // floor(500 / (L + 8))

// A decoded node. Keys are kept back to back, key_length bytes each.
struct Node {
  std::uint32_t offset = 0;
  bool leaf = true;
  bool root = false;
  std::uint32_t left = kNoPage;
  std::uint32_t right = kNoPage;
  int key_length = 0;
  char fill = ' ';      // leaves: the byte trailing counts stand for
  int entry_bytes = 3;  // leaves: E
  std::string keys;
  std::vector<std::uint32_t> recs;
  std::vector<std::uint32_t> children;  // interior nodes: one child per entry
  // Leaves: the fragment bytes of the keys, computed on demand; every change of keys must call
  // changed().
  mutable int fragment_bytes = -1;
  void changed() { fragment_bytes = -1; }

  int count() const { return static_cast<int>(recs.size()); }
  std::string_view key(int i) const {
    return std::string_view(keys).substr(static_cast<std::size_t>(i) * key_length, key_length);
  }
  std::string_view last_key() const { return key(count() - 1); }
  void insert(int i, std::string_view key, std::uint32_t rec, std::uint32_t child = 0);
  void erase(int i);
};

// Bytes one key takes in a leaf beyond its entry: L - d - t.
int fragment_size(std::string_view key, std::string_view previous, char fill);
// Bytes the node's keys take in a leaf with entry size E (entries plus fragments); uses the
// node's cached fragment total.
int leaf_used(const Node& node, char fill, int entry_bytes);

// Leaf encoding fails (returns false) only when the keys do not fit.
bool encode_leaf(const Node& node, char fill, std::string& page);
void encode_interior(const Node& node, std::string& page);
// Decodes and checks one page; throws a corruption error on anything out of shape.
Node decode_node(std::string_view page, std::uint32_t offset, int key_length, char fill,
                 const std::string& path);

}  // namespace xbase::cdx
