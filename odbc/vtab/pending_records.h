// New bytes of the records a statement changed, kept in one buffer with an index by record
// number, and the records it added, back to back: a few bytes of overhead per record instead of
// a string and a node each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace odbc::vtab {

class PendingRecords {
 public:
  explicit PendingRecords(std::size_t record_length = 0) : length_(record_length) {}

  bool empty() const { return index_.empty(); }
  std::size_t size() const { return index_.size(); }
  void reserve(std::size_t records) { index_.reserve(records); }

  // The record's pending bytes, or null when it has none.
  char* find(std::uint32_t recno) {
    auto it = index_.find(recno);
    return it == index_.end() ? nullptr : bytes_.data() + it->second;
  }
  const char* find(std::uint32_t recno) const {
    auto it = index_.find(recno);
    return it == index_.end() ? nullptr : bytes_.data() + it->second;
  }
  // Adds (or replaces) the record's pending bytes and answers where they are.
  char* set(std::uint32_t recno, std::string_view bytes) {
    auto [it, added] = index_.try_emplace(recno, bytes_.size());
    if (added) bytes_.append(bytes.data(), length_);
    std::copy_n(bytes.data(), length_, bytes_.data() + it->second);
    return bytes_.data() + it->second;
  }
  void erase(std::uint32_t recno) { index_.erase(recno); }  // its bytes stay until clear()
  void clear() {
    index_.clear();
    bytes_.clear();
  }
  std::string_view get(std::uint32_t recno) const {
    return std::string_view(bytes_).substr(index_.at(recno), length_);
  }
  std::vector<std::uint32_t> sorted() const {
    std::vector<std::uint32_t> out;
    out.reserve(index_.size());
    for (const auto& entry : index_) out.push_back(entry.first);
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::size_t length_;
  std::string bytes_;
  std::unordered_map<std::uint32_t, std::size_t> index_;
};

// Records added after the end of the file, in order.
class NewRecords {
 public:
  explicit NewRecords(std::size_t record_length = 0) : length_(record_length) {}

  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return length_ ? bytes_.size() / length_ : 0; }
  // Record i from 0.
  char* at(std::size_t i) { return bytes_.data() + i * length_; }
  std::string_view get(std::size_t i) const {
    return std::string_view(bytes_).substr(i * length_, length_);
  }
  std::string_view all() const { return bytes_; }
  void push(std::string_view bytes) { bytes_.append(bytes.data(), length_); }
  void pop() { bytes_.resize(bytes_.size() - length_); }
  void clear() { bytes_.clear(); }

 private:
  std::size_t length_;
  std::string bytes_;
};

}  // namespace odbc::vtab
