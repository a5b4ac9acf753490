// `renova-dbf index`: a tag of the production index built from key and FOR texts with the
// system's own expression compiler, the index file created when missing, every record keyed.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace renova_dbf {

// index T.dbf --tag NAME --key EXPR [--for EXPR] [--unique] [--descend]: creates or replaces the
// tag over every record, deleted ones included. 0, 1 with the error on `err` (a text that does not
// compile, a table that does not open), 2 for a wrong command line.
int index_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace renova_dbf
