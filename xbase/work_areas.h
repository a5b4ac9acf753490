// The process's work areas: tables open under aliases, looked up by alias in any case, with the
// alias rule for tables opened without one. The runtime keeps one such registry per process; so
// do we. It does not retry opens or show anything: callers decide what a refused open means.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/table.h"

namespace xbase {

// The alias a table file gets when none is given: its base name cut to 8 characters, lower case,
// every character other than a-z and 0-9 replaced by "_".
std::string alias_from_file_name(std::string_view path);

class WorkAreas {
 public:
  // Opens a table in a new work area, which becomes the current one, and answers the alias used.
  // Without an alias the rule above applies, with "002", "003"... appended while it is taken. An
  // explicit alias that is taken or not a valid name is an error; so is a table that does not
  // open (see Table::open).
  std::string open(const std::string& path, std::string_view alias, bool shared,
                   bool read_only = false);

  Table* find(std::string_view alias);  // any case; null when no such area
  Table& get(std::string_view alias);   // throws xbase::Error (alias does not exist)
  bool in_use(std::string_view alias) const;

  Table* current();
  const std::string& current_alias() const { return current_; }
  bool select(std::string_view alias);

  // Closes one area (nothing happens for an unknown alias); errors of the close are thrown after
  // the area is gone.
  void close(std::string_view alias);
  void close_all();
  std::vector<std::string> aliases() const;

 private:
  struct Area {
    std::string alias;  // as given or derived, compared in upper case
    std::unique_ptr<Table> table;
  };
  std::vector<Area> areas_;
  std::string current_;
};

// The process's registry.
WorkAreas& work_areas();

}  // namespace xbase
