#include "platform/path_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

namespace platform {

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Upper case of one byte for name comparison: ASCII letters and the Windows-1252 lower-case letters
// 0xE0..0xFE (but 0xF7, the division sign) fold to upper case. Accents are kept, so names that
// differ only by an accent stay apart; names stored as UTF-8 compare byte for byte.
unsigned char fold(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

// The entry of `folder` whose name equals `name` without regard to case, or "" when none does.
std::string find_in_folder(const std::string& folder, std::string_view name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (same_name(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold((unsigned char)a[i]) != fold((unsigned char)b[i])) return false;
  return true;
}

std::string native_separators(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string resolve_path(std::string_view path) {
  std::string native = native_separators(path);
  if (native.empty() || exists(native)) return native;

  // Walk the components; once one is missing in every case, the rest is kept as written.
  std::string result;
  std::size_t pos = 0;
  if (native[0] == '/') {
    result = "/";
    pos = 1;
  }
  bool lookup = true;
  while (pos <= native.size()) {
    std::size_t slash = native.find('/', pos);
    if (slash == std::string::npos) slash = native.size();
    std::string_view name(native.data() + pos, slash - pos);
    if (!name.empty()) {
      std::string folder = result;
      std::string candidate = result + std::string(name);
      if (lookup && name != "." && name != ".." && !exists(candidate)) {
        std::string stored = find_in_folder(folder, name);
        if (!stored.empty())
          candidate = result + stored;
        else
          lookup = false;
      }
      result = candidate;
    }
    if (slash < native.size()) result += '/';
    pos = slash + 1;
  }
  return result;
}

}  // namespace platform
