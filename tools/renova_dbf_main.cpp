#include <iostream>

#include "tools/dbf_tool.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return renova_dbf::run(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                         std::cerr);
}
