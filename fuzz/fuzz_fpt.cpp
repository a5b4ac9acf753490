// FPT reader fuzz target: the input's first 8 bytes give the memo pointers of a four-record table,
// the rest is its .fpt file. Every memo is read, then one is rewritten.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_table_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::string dbf = fuzz_table::folder() + "/memo.dbf";
  const std::string fpt = fuzz_table::folder() + "/memo.fpt";
  try {
    xbase::Table::create(dbf, {{"ID", 'N', 2, 0}, {"NOTE", 'M', 10, 0}});
    auto t = xbase::Table::open(dbf, false);
    for (int i = 0; i < 4; ++i) {
      t->append_blank();
      unsigned block = unsigned(data[2 * i]) << 8 | data[2 * i + 1];
      std::string pointer = std::to_string(block);
      t->put_raw(2, std::string(10 - pointer.size(), ' ') + pointer);
    }
    t->close();
  } catch (const xbase::Error&) {
    return 0;
  }
  fuzz_table::write_file(fpt, data + 8, size - 8);
  fuzz_table::read_everything(dbf);
  try {
    auto t = xbase::Table::open(dbf, false);
    t->go_to(2);
    t->put_text(2, "rewritten memo value");
    t->close();
  } catch (const xbase::Error&) {
  }
  return 0;
}
