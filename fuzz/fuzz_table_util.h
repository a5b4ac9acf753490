// Shared by the table fuzz targets: a private folder per process for the files a case is written
// to, and a walk that reads every record, field and memo of a table, swallowing the run-time
// errors a damaged file is expected to raise.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "xbase/error.h"
#include "xbase/settings.h"
#include "xbase/table.h"

namespace fuzz_table {

inline std::string folder() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("renova-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

inline void write_file(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

inline void read_everything(const std::string& path) {
  try {
    auto t = xbase::Table::open(path, true, true);
    xbase::settings().deletedHidden = false;
    long steps = 0;
    for (t->go_top(); !t->eof() && steps < 100000; t->skip(), ++steps) {
      for (int i = 1; i <= t->field_count(); ++i) {
        try {
          switch (t->field_type(i)) {
            case 'C':
            case 'M':
              t->get_text(i);
              break;
            case 'D':
              t->get_date(i);
              break;
            case 'L':
              t->get_logical(i);
              break;
            case 'N':
            case 'F':
            case 'I':
            case 'B':
            case 'Y':
              t->get_number(i);
              break;
            default:
              t->get_raw(i);
          }
        } catch (const xbase::Error&) {
        }
      }
    }
    for (t->go_bottom(); !t->bof() && steps < 200000; t->skip(-1), ++steps) {
    }
  } catch (const xbase::Error&) {
  }
}

}  // namespace fuzz_table
