// `renova-dbf check`: the production index's tags against the records, and the memo pointers.
#pragma once

#include <iosfwd>
#include <string>

namespace renova_dbf {

// Prints what is wrong and answers 1, or prints OK and answers 0. Without a key compiler the keys
// themselves cannot be recomputed; it then checks what the index alone shows and says so.
int check(const std::string& path, std::ostream& out);

}  // namespace renova_dbf
