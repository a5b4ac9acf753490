/*
 * Checks that resolve_path restores the stored case of existing folders and files, whichever
 * separator style the path uses.
 */
#include "platform/path_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_folder.h"

namespace fs = std::filesystem;

TEST(PathLookup, FindsExistingNamesInAnyCaseAndKeepsNewOnes) {
  test_support::TempFolder temp("lookup");
  const fs::path& root = temp.path();
  fs::create_directories(root / "Schema" / "COMMON");
  std::ofstream(root / "Schema" / "COMMON" / "Empresa.DBF") << "x";
  std::string base = root.string();

  // The third case keeps a missing file name as written; the fourth stops lookup at a missing
  // folder, so the names after it stay as asked.
  struct Case {
    std::string asked;
    std::string expected;
  } cases[] = {
      {base + "\\schema\\common\\EMPRESA.dbf", base + "/Schema/COMMON/Empresa.DBF"},
      {base + "/SCHEMA/Common/empresa.dbf", base + "/Schema/COMMON/Empresa.DBF"},
      {base + "/schema/common/nueva.dbf", base + "/Schema/COMMON/nueva.dbf"},
      {base + "/schema/NoFolder/x.dbf", base + "/Schema/NoFolder/x.dbf"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::resolve_path(c.asked), c.expected) << c.asked;
}
