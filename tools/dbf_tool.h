// renova-dbf: looks into and edits DBF tables from the command line (info, dump, check, create,
// load, append, pack). The entry point takes its streams so that tests run it in-process.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace renova_dbf {

// Runs one command (args without the program name); answers the exit code.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err);

}  // namespace renova_dbf
