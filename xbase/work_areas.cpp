/*
 * Keeps the registry of open tables keyed by alias. open picks or checks an alias, validates it,
 * opens the table and makes its area current. Lookups, select and close compare aliases after
 * upper-casing ASCII letters, and close removes the area before closing its table.
 */
#include "xbase/work_areas.h"

#include <algorithm>

#include "xbase/error.h"

namespace xbase {

namespace {

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

bool same_alias(std::string_view a, std::string_view b) {
  return upper_ascii(a) == upper_ascii(b);
}

// Valid aliases have 1 to 63 characters, start with a letter or underscore and continue with
// letters, digits or underscores; "1bad" fails on its first character.
bool valid_alias(std::string_view alias) {
  if (alias.empty() || alias.size() > 63) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(alias[0])) return false;
  return std::all_of(alias.begin(), alias.end(),
                     [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

std::string alias_from_file_name(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  // The name is cut to 8 characters after dropping the last extension, so "Clientes 2013.dbf"
  // gives "clientes"; a byte such as 0xF1 becomes "_".
  name = name.substr(0, 8);
  std::string alias;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    alias += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
  }
  return alias;
}

std::string WorkAreas::open(const std::string& path, std::string_view alias, bool shared,
                            bool read_only) {
  std::string chosen;
  if (alias.empty()) {
    std::string base = alias_from_file_name(path);
    chosen = base;
    // Suffixes are padded to three digits: n = 2 gives "clientes002" and n = 1000 gives
    // "clientes1000". Derived aliases still pass through valid_alias below.
    for (int n = 2; in_use(chosen); ++n) {
      std::string suffix = std::to_string(n);
      chosen = base + std::string(suffix.size() < 3 ? 3 - suffix.size() : 0, '0') + suffix;
    }
  } else {
    chosen = std::string(alias);
    if (in_use(chosen)) {
      Error e("Alias already in use: " + chosen);
      e.subsystem("DBCMD", 1011).gen(kGenDupAlias).arg(chosen).file(path);
      throw e;
    }
  }
  if (!valid_alias(chosen)) {
    Error e("Invalid alias: " + chosen);
    e.subsystem("DBCMD", 1015).gen(kGenBadAlias).arg(chosen).file(path);
    throw e;
  }
  auto table = Table::open(path, shared, read_only);
  // areas_ keeps opening order, and a failing Table::open throws before anything is added.
  areas_.push_back({chosen, std::move(table)});
  current_ = chosen;
  return chosen;
}

Table* WorkAreas::find(std::string_view alias) {
  for (Area& a : areas_)
    if (same_alias(a.alias, alias)) return a.table.get();
  return nullptr;
}

Table& WorkAreas::get(std::string_view alias) {
  if (Table* t = find(alias)) return *t;
  Error e("Alias does not exist: " + std::string(alias));
  e.subsystem("BASE", 1002).gen(kGenNoAlias).arg(std::string(alias));
  throw e;
}

bool WorkAreas::in_use(std::string_view alias) const {
  return std::any_of(areas_.begin(), areas_.end(),
                     [&](const Area& a) { return same_alias(a.alias, alias); });
}

Table* WorkAreas::current() {
  return current_.empty() ? nullptr : find(current_);
}

bool WorkAreas::select(std::string_view alias) {
  for (Area& a : areas_)
    if (same_alias(a.alias, alias)) {
      current_ = a.alias;
      return true;
    }
  return false;
}

void WorkAreas::close(std::string_view alias) {
  auto it = std::find_if(areas_.begin(), areas_.end(),
                         [&](const Area& a) { return same_alias(a.alias, alias); });
  if (it == areas_.end()) return;
  // The table is moved out and the area erased before close() runs, so a throwing close still
  // leaves the area gone.
  std::unique_ptr<Table> table = std::move(it->table);
  if (same_alias(current_, it->alias)) current_.clear();
  areas_.erase(it);
  table->close();
}

void WorkAreas::close_all() {
  std::exception_ptr failure;
  while (!areas_.empty()) {
    try {
      close(areas_.back().alias);
    } catch (...) {
      // Each pass removes the last area whether or not its close throws, so the loop ends; only
      // the first failure is rethrown.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

std::vector<std::string> WorkAreas::aliases() const {
  std::vector<std::string> out;
  for (const Area& a : areas_) out.push_back(a.alias);
  return out;
}

WorkAreas& work_areas() {
  static WorkAreas areas;
  return areas;
}

}  // namespace xbase
