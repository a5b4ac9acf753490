/*
 * Path text helpers for the runtime. They trim input and strip control characters and `"<>|`, join
 * folder and name, split out the name, extension and folder, add or remove a trailing separator,
 * fold `.` and `..` segments, and ask the platform whether a folder exists. Both slash kinds count
 * as separators, and a colon also ends the folder part when a name is split off. Most functions
 * clean their input first, so their results never contain the removed characters.
 */
#include "paths/path_util.h"

#include <vector>

#include "paths/text_trim.h"
#include "platform/filesystem.h"
#include "xbase/date_text.h"
#include "xbase/number_format.h"

namespace renova {

namespace {

// The longest path the system's canonicalisation answers (its buffer holds 260 with the NUL).
constexpr std::size_t kMaxPath = 259;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// The colon is counted so the name in "C:file" is "file".
bool is_separator_or_volume(char c) {
  return is_separator(c) || c == ':';
}

bool is_removed(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Every byte below 32 is removed, tab and newline included.
  return u < 32 || c == '"' || c == '<' || c == '>' || c == '|';
}

std::string clean(std::string_view path) {
  std::string_view trimmed = internal::alltrim(path);
  std::string out;
  out.reserve(trimmed.size());
  for (char c : trimmed)
    if (!is_removed(c)) out += c;
  return out;
}

// Position just after the last separator or volume mark, 0 when there is none.
std::size_t name_start(std::string_view path) {
  // For "C:\a\b.txt" this stops after the last backslash at position 5, so the name is "b.txt".
  std::size_t i = path.size();
  while (i > 0 && !is_separator_or_volume(path[i - 1])) --i;
  return i;
}

// A Nil value converts to an empty text.
std::string as_text(const xbase::Value& value) {
  switch (value.type()) {
    case xbase::ValueType::Character:
    case xbase::ValueType::Memo:
      return std::string(value.str());
    case xbase::ValueType::Numeric:
      return xbase::str(value);
    case xbase::ValueType::Date:
      return xbase::dtoc(value.as_date());
    case xbase::ValueType::Logical:
      return value.as_logical() ? ".T." : ".F.";
    case xbase::ValueType::Nil:
      break;
  }
  return {};
}

// Both "\x" and a drive colon at position 1 count as rooted, so "C:x" does too.
bool rooted(std::string_view cleaned) {
  return (!cleaned.empty() && is_separator(cleaned[0])) ||
         (cleaned.size() >= 2 && cleaned[1] == ':');
}

}  // namespace

namespace internal {

// Examples: "\\srv\share\x" gives 11 (root "\\srv\share"), "C:\x" gives 3, "C:x" gives 2, "\x"
// gives 1 and "x" gives 0. A network path without a second separator after its start is all root.
std::size_t nGetRootLength(std::string_view path) {
  std::size_t n = path.size();
  if (n >= 1 && is_separator(path[0])) {
    if (n < 2 || !is_separator(path[1])) return 1;
    // A network path: the root runs to the separator after the share name.
    std::size_t i = 2;
    int separators = 0;
    for (; i < n; ++i) {
      if (is_separator(path[i]) && ++separators == 2) break;
    }
    return i;
  }
  if (n >= 2 && path[1] == ':') return (n >= 3 && is_separator(path[2])) ? 3 : 2;
  return 0;
}

bool is_trailing_separator(char c) {
#ifdef _WIN32
  // On Windows only a backslash counts here, so ADDROOT("C:/dir/") still appends "\".
  return c == '\\';
#else
  return c == '\\' || c == '/';
#endif
}

}  // namespace internal

std::string COMBINEPATH(std::string_view folder, std::string_view name) {
  std::string_view trimmed_folder = internal::alltrim(folder);
  std::string_view trimmed_name = internal::alltrim(name);
  // Emptiness is judged before cleaning, and the other part is then returned trimmed but
  // uncleaned.
  if (trimmed_name.empty()) return std::string(trimmed_folder);
  if (trimmed_folder.empty()) return std::string(trimmed_name);
  std::string clean_folder = clean(trimmed_folder);
  std::string clean_name = clean(trimmed_name);
  // A rooted name replaces the folder: ("C:\a", "\b") gives "\b".
  if (rooted(clean_name)) return clean_name;
  // "C:" plus "x" gives "C:x"; "C:\a" plus "b" gives "C:\a\b".
  if (!clean_folder.empty() && is_separator_or_volume(clean_folder.back()))
    return clean_folder + clean_name;
  return clean_folder + '\\' + clean_name;
}

bool ISPATHROOTED(std::string_view path) {
  return rooted(clean(path));
}

std::string GETSAFEPATH(std::string_view path) {
  return clean(path);
}

std::string GETFILENAME(std::string_view path) {
  std::string cleaned = clean(path);
  return cleaned.substr(name_start(cleaned));
}

std::string GETFILENAMEWITHOUTEXTENSION(std::string_view path) {
  std::string name = GETFILENAME(path);
  // "a.b.txt" gives "a.b", and ".oculto" gives "".
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GETEXTENSION(std::string_view path) {
  std::string cleaned = clean(path);
  for (std::size_t i = cleaned.size(); i > 0; --i) {
    char c = cleaned[i - 1];
    // The extension keeps its dot, so "a.txt" gives ".txt". Both "a." and "x.d\name" give "".
    if (c == '.') return i == cleaned.size() ? std::string() : cleaned.substr(i - 1);
    if (is_separator_or_volume(c)) break;
  }
  return {};
}

std::string CHANGEEXTENSION(std::string_view path, std::optional<std::string_view> ext) {
  std::string base = clean(path);
  for (std::size_t i = base.size(); i > 0; --i) {
    char c = base[i - 1];
    if (c == '.') {
      base.resize(i - 1);
      break;
    }
    if (is_separator_or_volume(c)) break;
  }
  // With no ext the extension is only stripped. "txt" and ".txt" both give "a.txt", an empty ext
  // gives "a.", and an empty path stays empty.
  if (ext && !clean(path).empty()) {
    if (ext->empty() || ext->front() != '.') base += '.';
    base += *ext;
  }
  return base;
}

std::optional<std::string> GETDIRECTORYNAME(std::string_view path) {
  std::string cleaned = clean(path);
  // An existing folder is answered whole, with no part removed.
  if (DIRECTORYEXISTS(cleaned)) return cleaned;
  std::size_t root = internal::nGetRootLength(cleaned);
  std::size_t n = cleaned.size();
  if (n <= root) return std::nullopt;
  std::size_t pos = n;  // one past the character looked at
  while (pos > root && !is_separator(cleaned[pos - 1])) --pos;
  return cleaned.substr(0, pos > root ? pos : root);
}

std::string ADDROOT(std::optional<std::string_view> value) {
  if (!value) return {};
  std::string text(internal::alltrim(*value));
  // "C:\dir" gives "C:\dir\", and empty text stays empty.
  if (!text.empty() && !internal::is_trailing_separator(text.back())) text += '\\';
  return text;
}

std::string SUBROOT(std::optional<std::string_view> value) {
  if (!value) return {};
  std::string text(internal::alltrim(*value));
  if (!text.empty() && internal::is_trailing_separator(text.back())) text.pop_back();
  return text;
}

std::string ADDROOT(const xbase::Value& value) {
  return ADDROOT(std::string_view(as_text(value)));
}

std::string SUBROOT(const xbase::Value& value) {
  return SUBROOT(std::string_view(as_text(value)));
}

std::string RESOLVEPATH(std::string_view path) {
  // Texts longer than the limit are returned unchanged, both before and after folding.
  if (path.size() > kMaxPath) return std::string(path);
  std::size_t root = internal::nGetRootLength(path);
  struct Segment {
    std::string_view name;
    std::string_view separator;  // the separator written after it, or empty at the end
  };
  std::vector<Segment> kept;
  bool ends_in_dots = false;  // the last segment was `.` or `..` with no separator after it
  std::size_t pos = root;
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view name = path.substr(pos, end - pos);
    std::string_view separator = path.substr(end, end < path.size() ? 1 : 0);
    pos = end + separator.size();
    // The flag is reset on each segment, so only the last one decides it.
    ends_in_dots = (name == "." || name == "..") && separator.empty();
    if (name == ".") continue;
    if (name == "..") {
      // A ".." drops the previous kept segment unless that segment is itself "..". In a rooted
      // path extra ".." are dropped, so "C:\..\a" gives "C:\a", while a relative "..\a\..\b" gives
      // "..\b".
      if (!kept.empty() && kept.back().name != "..")
        kept.pop_back();
      else if (root == 0)
        kept.push_back({name, separator});  // nothing to climb above in a relative path
      continue;
    }
    kept.push_back({name, separator});
  }
  std::string out(path.substr(0, root));
  for (const Segment& s : kept) {
    out += s.name;
    out += s.separator;
  }
  // "a\b\.." keeps "a\" and then loses the separator, giving "a".
  if (ends_in_dots && out.size() > root && is_separator(out.back())) out.pop_back();
  return out.size() > kMaxPath ? std::string(path) : out;
}

bool DIRECTORYEXISTS(std::string_view path) {
  // ADDROOT appends the separator so the attribute query names the folder. An empty path is never
  // a folder.
  std::string folder = ADDROOT(path);
  std::uint32_t attributes = 0;
  return !folder.empty() && platform::file_attributes(folder, attributes) == 0 &&
         (attributes & platform::kAttrDirectory) != 0;
}

bool EXISTSPATH(std::string_view path) {
  // The containing folder is derived from the text, and then that folder must exist.
  std::optional<std::string> folder = GETDIRECTORYNAME(path);
  return folder && DIRECTORYEXISTS(*folder);
}

}  // namespace renova
