/*
 * Encodes and decodes the fixed-size pages of a compound index: the tag header with its key and
 * FOR expressions, interior pages of fixed-width key, record and child entries, and compressed
 * leaf pages. A leaf key drops the prefix it shares with the previous key and its trailing fill;
 * the record number and both counts are packed into a small little-endian entry, and the remaining
 * key bytes are stacked from the page end downward. Node keeps keys as one concatenated string of
 * key_length slices, with recs and, on interior nodes, children parallel to them. Every check
 * failure goes through corrupt, which throws.
 */
#include "xbase/cdx_page.h"

#include <cstring>

#include "xbase/error.h"
#include "xbase/table_errors.h"

namespace xbase::cdx {

namespace {

// Little-endian readers and writers for header and leaf fields; the 32-bit forms combine two
// 16-bit halves, low half first.
std::uint32_t le16(std::string_view b, std::size_t at) {
  return std::uint32_t(static_cast<unsigned char>(b[at])) |
         std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 8;
}
std::uint32_t le32(std::string_view b, std::size_t at) {
  return le16(b, at) | le16(b, at + 2) << 16;
}
std::uint32_t be32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}
void put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
void put_be32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// Uppercase hex for error messages; the do loop turns 0 into 0x0, and 512 comes out as 0x200.
std::string hex_offset(std::uint32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v);
  return "0x" + s;
}

// Both run for every key of a bulk build: they step eight bytes at a time where they can.
int trailing_fill(std::string_view key, char fill) {
  const std::uint64_t filled = 0x0101010101010101ull * static_cast<unsigned char>(fill);
  std::size_t i = key.size();
  while (i >= 8) {
    std::uint64_t w;
    std::memcpy(&w, key.data() + i - 8, 8);
    if (w != filled) break;
    i -= 8;
  }
  while (i > 0 && key[i - 1] == fill) --i;
  return static_cast<int>(key.size() - i);
}

int common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t wa, wb;
    std::memcpy(&wa, a.data() + i, 8);
    std::memcpy(&wb, b.data() + i, 8);
    if (wa != wb) break;
    i += 8;
  }
  while (i < n && a[i] == b[i]) ++i;
  return static_cast<int>(i);
}

}  // namespace

// Always throws, so code after each bad(...) call below runs only when its check passed.
void corrupt(const std::string& path, const std::string& what) {
  throw corruption_error(path, what);
}

// The free list head, big-endian counter and RCHB mark are written only for the directory header.
std::string encode_header(const Header& header, bool directory) {
  std::string b(kHeaderSize, '\0');
  put32(b, 0, header.root);
  if (directory) {
    put32(b, 4, header.free_head);
    put_be32(b, 8, header.counter);
  }
  put16(b, 12, static_cast<std::uint32_t>(header.key_length));
  b[14] = static_cast<char>(header.options);
  b[15] = 0x01;
  put16(b, 16, kHeaderSize);
  put16(b, 18, kPageSize);
  if (directory) std::memcpy(&b[20], "RCHB", 4);
  if (header.ignore_case) b[499] = 1;
  put16(b, 502, header.descending ? 1 : 0);
  // Key text sits at pool position 0, so the FOR text starts after its zero byte: 504 holds that
  // position, 506 the FOR length, 508 the key position 0 and 510 the key length, lengths counting
  // the zero.
  put16(b, 504, static_cast<std::uint32_t>(header.key_expr.size() + 1));
  put16(b, 506, static_cast<std::uint32_t>(header.for_expr.size() + 1));
  put16(b, 508, 0);
  put16(b, 510, static_cast<std::uint32_t>(header.key_expr.size() + 1));
  std::memcpy(&b[512], header.key_expr.data(), header.key_expr.size());
  std::memcpy(&b[512 + header.key_expr.size() + 1], header.for_expr.data(), header.for_expr.size());
  return b;
}

Header decode_header(std::string_view block, long long file_size, const std::string& path,
                     std::uint32_t where) {
  auto bad = [&](const std::string& what) {
    corrupt(path, "header at " + hex_offset(where) + ": " + what);
  };
  if (block.size() < static_cast<std::size_t>(kHeaderSize)) bad("truncated");
  Header h;
  h.root = le32(block, 0);
  h.free_head = le32(block, 4);
  h.counter = be32(block, 8);
  h.key_length = static_cast<int>(le16(block, 12));
  h.options = static_cast<std::uint8_t>(block[14]);
  auto signature = static_cast<unsigned char>(block[15]);
  // Header and page sizes are checked only when the mark is present in either byte order.
  if (std::memcmp(block.data() + 20, "RCHB", 4) == 0 ||
      std::memcmp(block.data() + 20, "BHCR", 4) == 0) {
    if (le16(block, 16) != kHeaderSize || le16(block, 18) != kPageSize)
      bad("page size other than 512 bytes");
  }
  if (h.root == 0 || h.root == kNoPage || h.root % kPageSize != 0 ||
      static_cast<long long>(h.root) >= file_size)
    bad("root page " + hex_offset(h.root) + " out of range");
  if (h.key_length < 1 || h.key_length > 240) bad("key length " + std::to_string(h.key_length));
  h.descending = le16(block, 502) != 0;
  // Case folding is honoured only with signature byte 0x01 or 0x21.
  h.ignore_case = (signature == 0x01 || signature == 0x21) && block[499] != 0;

  std::string_view pool = block.substr(512, 512);
  std::uint32_t for_pos = le16(block, 504), for_len = le16(block, 506);
  std::uint32_t key_pos = le16(block, 508), key_len = le16(block, 510);
  // With both positions zero, the FOR text is taken to begin right after the key text, so key_len
  // 12 puts it at 12.
  if (for_pos == 0 && key_pos == 0) for_pos = key_len;  // written so by some foreign drivers
  if (key_pos > 512 || for_pos > 512) bad("expression outside the pool");
  // A zero length runs to the other expression's start if that lies beyond, else to the pool end:
  // key_pos 0, key_len 0 and for_pos 10 give key_len 10.
  if (key_len == 0) key_len = (for_pos > key_pos ? for_pos : 512) - key_pos;
  if (for_len == 0) for_len = (key_pos > for_pos ? key_pos : 512) - for_pos;
  if (key_pos + key_len > 512 || for_pos + for_len > 512 || key_len + for_len > 512)
    bad("expression outside the pool");
  auto text = [&](std::uint32_t pos, std::uint32_t len) {
    std::string_view t = pool.substr(pos, len);
    return std::string(t.substr(0, t.find('\0')));
  };
  h.key_expr = text(key_pos, key_len);
  h.for_expr = text(for_pos, for_len);
  if (!h.for_expr.empty() && key_pos < for_pos + for_len && for_pos < key_pos + key_len)
    bad("key and FOR expressions overlap");
  return h;
}

// Bits for any count from 0 to key_length: 10 gives 4, 16 gives 5, 240 gives 8.
int count_bits(int key_length) {
  int b = 0;
  while ((1 << b) <= key_length) ++b;
  return b;
}

// Smallest entry width from 3 bytes up whose record field holds max_recno: at key length 10 the
// counts take 8 bits, leaving 16 record bits (65535) in 3 bytes, so 70000 needs 4.
int leaf_entry_bytes(int key_length, std::uint32_t max_recno) {
  int e = 3;
  while (max_recno > leaf_rec_mask(key_length, e)) ++e;
  return e;
}

// Record bits are what remains after the prefix and trailing counts, each count_bits wide.
std::uint32_t leaf_rec_mask(int key_length, int entry_bytes) {
  int bits = 8 * entry_bytes - 2 * count_bits(key_length);
  return bits >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << bits) - 1;
}

int interior_capacity(int key_length) {
  return (kPageSize - kInteriorHeader) / (key_length + 8);
}

// Reads exactly key_length bytes from key, so key must be at least that long.
void Node::insert(int i, std::string_view key, std::uint32_t rec, std::uint32_t child) {
  changed();
  keys.insert(static_cast<std::size_t>(i) * key_length, key.data(), key_length);
  recs.insert(recs.begin() + i, rec);
  if (!leaf) children.insert(children.begin() + i, child);
}

void Node::erase(int i) {
  changed();
  keys.erase(static_cast<std::size_t>(i) * key_length, key_length);
  recs.erase(recs.begin() + i);
  if (!leaf) children.erase(children.begin() + i);
}

// The shared prefix is capped so prefix and trailing fill never overlap: a key AB plus four blanks
// after an identical key has t 4, its common prefix 6 cut to 2, and stores 0 bytes.
int fragment_size(std::string_view key, std::string_view previous, char fill) {
  int l = static_cast<int>(key.size());
  int t = trailing_fill(key, fill);
  int d = previous.empty() ? 0 : common_prefix(key, previous);
  if (d > l - t) d = l - t;
  return l - d - t;
}

namespace {

int fragment_total(const Node& node, char fill) {
  int total = 0;
  for (int i = 0; i < node.count(); ++i)
    total += fragment_size(node.key(i), i ? node.key(i - 1) : std::string_view(), fill);
  return total;
}

}  // namespace

// The cached fragment_bytes serves only the node's own fill; a negative cache is recomputed and
// kept, while a different fill is counted without touching it.
int leaf_used(const Node& node, char fill, int entry_bytes) {
  if (node.fragment_bytes < 0 || fill != node.fill) {
    int total = fragment_total(node, fill);
    if (fill != node.fill) return total + node.count() * entry_bytes;
    node.fragment_bytes = total;
  }
  return node.fragment_bytes + node.count() * entry_bytes;
}

bool encode_leaf(const Node& node, char fill, std::string& page) {
  const int l = node.key_length, e = node.entry_bytes, n = node.count();
  const int b = count_bits(l);
  const int rec_bits = 8 * e - 2 * b;
  // Counted afresh: the written free-space field must be exact whatever the cache says.
  const int used = fragment_total(node, fill) + n * e;
  // Returns false before page is touched when the keys don't fit.
  if (used > kLeafPayload) return false;
  page.assign(kPageSize, '\0');
  put16(page, 0, (node.root ? 1 : 0) | 2);
  put16(page, 2, static_cast<std::uint32_t>(n));
  put32(page, 4, node.left);
  put32(page, 8, node.right);
  put16(page, 12, static_cast<std::uint32_t>(kLeafPayload - used));
  put32(page, 14, leaf_rec_mask(l, e));
  // Bytes 18 and 19 hold the count masks, 20 to 22 the record, prefix and trailing widths, 23 the
  // entry width.
  page[18] = page[19] = static_cast<char>((1 << b) - 1);
  page[20] = static_cast<char>(rec_bits);
  page[21] = page[22] = static_cast<char>(b);
  page[23] = static_cast<char>(e);
  int end = kPageSize;
  for (int i = 0; i < n; ++i) {
    std::string_view key = node.key(i);
    int t = trailing_fill(key, fill);
    int d = 0;
    if (i) {
      d = common_prefix(key, node.key(i - 1));
      if (d > l - t) d = l - t;
    }
    // Record low, then prefix count, then trailing count, written low byte first: with e 3, 4-bit
    // counts and 16 record bits, record 5, prefix 2 and trailing 3 give 0x320005, stored 05 00 32.
    std::uint64_t v =
        node.recs[i] | std::uint64_t(d) << rec_bits | std::uint64_t(t) << (rec_bits + b);
    for (int k = 0; k < e; ++k) page[kLeafHeader + i * e + k] = static_cast<char>(v >> (8 * k));
    int m = l - d - t;
    // Fragments stack down from the page end in key order.
    end -= m;
    std::memcpy(&page[end], key.data() + d, m);
  }
  return true;
}

// Interior keys are stored whole, each followed by big-endian record and child numbers.
void encode_interior(const Node& node, std::string& page) {
  const int l = node.key_length;
  page.assign(kPageSize, '\0');
  put16(page, 0, node.root ? 1 : 0);
  put16(page, 2, static_cast<std::uint32_t>(node.count()));
  put32(page, 4, node.left);
  put32(page, 8, node.right);
  for (int i = 0; i < node.count(); ++i) {
    std::size_t at = kInteriorHeader + static_cast<std::size_t>(i) * (l + 8);
    std::memcpy(&page[at], node.key(i).data(), l);
    put_be32(page, at + l, node.recs[i]);
    put_be32(page, at + l + 4, node.children[i]);
  }
}

Node decode_node(std::string_view page, std::uint32_t offset, int key_length, char fill,
                 const std::string& path) {
  auto bad = [&](const std::string& what) {
    corrupt(path, "index page " + hex_offset(offset) + ": " + what);
  };
  if (page.size() < static_cast<std::size_t>(kPageSize)) bad("truncated");
  Node node;
  node.offset = offset;
  node.key_length = key_length;
  node.fill = fill;
  std::uint32_t attr = le16(page, 0);
  if (attr > 3) bad("unknown page type");
  node.leaf = (attr & 2) != 0;
  node.root = (attr & 1) != 0;
  const int n = static_cast<int>(le16(page, 2));
  node.left = le32(page, 4);
  node.right = le32(page, 8);
  const int l = key_length;
  if (!node.leaf) {
    if (n > interior_capacity(l)) bad("too many keys");
    if (n == 0) bad("interior page without keys");
    node.keys.reserve(static_cast<std::size_t>(n) * l);
    for (int i = 0; i < n; ++i) {
      std::size_t at = kInteriorHeader + static_cast<std::size_t>(i) * (l + 8);
      node.keys.append(page.substr(at, l));
      node.recs.push_back(be32(page, at + l));
      node.children.push_back(be32(page, at + l + 4));
    }
    return node;
  }
  const int rec_bits = static_cast<unsigned char>(page[20]);
  const int dup_bits = static_cast<unsigned char>(page[21]);
  const int trl_bits = static_cast<unsigned char>(page[22]);
  const int e = static_cast<unsigned char>(page[23]);
  // Widths must add up to the entry exactly and each count must fit in 8 bits; an entry over 8
  // bytes would not fit the 64-bit word assembled below.
  if (e < 1 || e > 8 || rec_bits + dup_bits + trl_bits != 8 * e || dup_bits > 8 || trl_bits > 8 ||
      rec_bits > 32)
    bad("inconsistent entry widths");
  if (kLeafHeader + n * e > kPageSize) bad("too many keys");
  node.entry_bytes = e;
  const std::uint64_t rec_mask = rec_bits >= 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << rec_bits) - 1;
  const int dup_mask = (1 << dup_bits) - 1, trl_mask = (1 << trl_bits) - 1;
  node.keys.resize(static_cast<std::size_t>(n) * l);
  node.recs.resize(n);
  int end = kPageSize;
  const int entries_end = kLeafHeader + n * e;
  for (int i = 0; i < n; ++i) {
    std::uint64_t v = 0;
    for (int k = e - 1; k >= 0; --k)
      v = v << 8 | static_cast<unsigned char>(page[kLeafHeader + i * e + k]);
    node.recs[i] = static_cast<std::uint32_t>(v & rec_mask);
    // The first key has no predecessor, so its prefix count is ignored.
    int d = i ? static_cast<int>((v >> rec_bits) & dup_mask) : 0;
    int t = static_cast<int>((v >> (rec_bits + dup_bits)) & trl_mask);
    int m = l - d - t;
    if (m < 0) bad("key lengths exceed the key size");
    end -= m;
    // Passing the end of the entry array means the counts are corrupt.
    if (end < entries_end) bad("keys overlap the entries");
    char* key = &node.keys[static_cast<std::size_t>(i) * l];
    // The prefix is copied from the previous key already rebuilt, so entries must be decoded in
    // order.
    if (d) std::memcpy(key, key - l, d);
    std::memcpy(key + d, page.data() + end, m);
    std::memset(key + d + m, fill, t);
  }
  return node;
}

}  // namespace xbase::cdx
