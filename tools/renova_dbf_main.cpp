#include <iostream>

#include "tools/dbf_tool.h"
#include "xbase/table_context.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Index keys and filters evaluate with the system's own expressions, so every command keeps
  // and checks tags exactly.
  xbase::install_expression_key_compiler();
  return renova_dbf::run(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                         std::cerr);
}
