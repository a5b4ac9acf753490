// DBF reader fuzz target: the input is a .dbf file (beside it an empty memo file, so that memo
// tables open); every record and field is read, then the table is packed in a copy.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_table_util.h"
#include "platform/file.h"
#include "xbase/fpt_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dbf = fuzz_table::folder() + "/case.dbf";
  const std::string fpt = fuzz_table::folder() + "/case.fpt";
  fuzz_table::write_file(dbf, data, size);
  {
    platform::File memo;
    if (memo.create(fpt) == 0) xbase::FptFile::initialise(memo);
  }
  fuzz_table::read_everything(dbf);
  try {
    auto t = xbase::Table::open(dbf, false);
    t->pack();
  } catch (const xbase::Error&) {
  }
  return 0;
}
