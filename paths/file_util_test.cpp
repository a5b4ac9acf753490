/*
 * Checks the folder copy, the non-replacing move and the empty version text in a temporary folder.
 * Helpers write files under the root, read them back, and render a tree as sorted "name=content"
 * lines, so whole results compare as one string. Paths mix letter case and backslashes the way the
 * runtime's callers write them. The failure cases inspect the xbase::Error fields: description,
 * operation, generic code, subsystem and a nonzero system code.
 */
#include "paths/file_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/os_error.h"
#include "testing/temp_folder.h"
#include "xbase/error.h"

namespace fs = std::filesystem;
using namespace renova;

namespace {

class FileUtilTest : public ::testing::Test {
 protected:
  std::string path(const std::string& relative) const { return (root_ / relative).string(); }
  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories((root_ / relative).parent_path());
    test_support::write_file(root_ / relative, text);
  }
  std::string read(const std::string& relative) const {
    return test_support::read_file(root_ / relative);
  }
  // Every file below a folder with its content, as "relative=content" lines in name order.
  std::string tree(const std::string& relative) const {
    std::vector<std::string> lines;
    fs::path base = root_ / relative;
    // Folders are listed with a trailing "/", and sorting makes the text independent of the
    // iterator's order.
    for (const auto& e : fs::recursive_directory_iterator(base)) {
      std::string name = fs::relative(e.path(), base).string();
      lines.push_back(e.is_directory() ? name + "/" : name + "=" + read(relative + "/" + name));
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
  }
  test_support::TempFolder folder_{"file_util"};
  // root_ is a reference into folder_, declared after it so folder_ is built first.
  const fs::path& root_ = folder_.path();
};

TEST_F(FileUtilTest, CopyDirectoryCopiesTheTreeAndReplacesFiles) {
  write("src/Diario.dbf", "diario");
  write("src/Diario.cdx", "index");
  write("src/EMP0001/Cuentas.dbf", "cuentas");
  write("src/EMP0001/Sub/deep.txt", "deep");
  write("src/.oculto", "hidden");
  fs::create_directories(root_ / "src" / "Vacia");
  // A prefilled destination shows which files are replaced and which stay.
  write("dst/DIARIO.DBF", "old");   // replaced, keeping its stored name
  write("dst/propio.txt", "mine");  // not in the source: stays

  // The target is named "DST", while the existing folder and the expected tree use "dst".
  COPYDIRECTORY(path("src"), path("DST"));
  EXPECT_EQ(tree("dst"),
            "DIARIO.DBF=diario\n"
            "Diario.cdx=index\n"
            "EMP0001/\n"
            "EMP0001/Cuentas.dbf=cuentas\n"
            "EMP0001/Sub/\n"
            "EMP0001/Sub/deep.txt=deep\n"
            "Vacia/\n"
            "propio.txt=mine\n");

  // Windows-style names work too, and a second copy over the first changes nothing.
  COPYDIRECTORY(root_.string() + "\\SRC", root_.string() + "\\copia");
  // Copying a second time over the first copy must leave the same tree.
  COPYDIRECTORY(root_.string() + "\\SRC", root_.string() + "\\copia");
  EXPECT_EQ(tree("copia"),
            "Diario.cdx=index\n"
            "Diario.dbf=diario\n"
            "EMP0001/\n"
            "EMP0001/Cuentas.dbf=cuentas\n"
            "EMP0001/Sub/\n"
            "EMP0001/Sub/deep.txt=deep\n"
            "Vacia/\n");
  EXPECT_EQ(read("copia/EMP0001/Sub/deep.txt"), "deep");
  // The hidden file is absent from both copies.
  EXPECT_FALSE(fs::exists(root_ / "copia" / ".oculto"));
}

TEST_F(FileUtilTest, CopyDirectoryFailuresRaiseRuntimeErrors) {
  write("src/a.txt", "a");
  write("src/b.txt", "b");
  // A folder sitting where b.txt must go makes that copy fail after a.txt was copied.
  fs::create_directories(root_ / "dst" / "b.txt");  // a folder where a file must go

  struct Case {
    std::string source, target, description, operation;
    int gen;
  } cases[] = {
      {"src", "dst", "Create error", path("dst") + "\\b.txt", xbase::kGenCreate},
      {"falta", "otra", "Open error", path("falta"), xbase::kGenOpen},
      {"src", "no/existe", "Create error", path("no/existe"), xbase::kGenCreate},
  };
  // The cases are a blocked file, a missing source (an open error, with no target created), and a
  // target whose parent is missing (a create error).
  for (const auto& c : cases) {
    try {
      COPYDIRECTORY(path(c.source), path(c.target));
      ADD_FAILURE() << c.source << " -> " << c.target << " did not fail";
    } catch (const xbase::Error& e) {
      EXPECT_EQ(e.description, c.description) << c.source;
      EXPECT_EQ(e.operation, c.operation) << c.source;
      EXPECT_EQ(e.genCode, c.gen) << c.source;
      EXPECT_EQ(e.subSystem, "BASE");
      EXPECT_NE(e.osCode, 0);
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "otra"));
  // A failed copy leaves the source as it was.
  EXPECT_EQ(read("src/a.txt"), "a");
}

TEST_F(FileUtilTest, MoveFileNeverReplaces) {
  write("a.txt", "a");
  write("b.txt", "b");
  write("carpeta/x.txt", "x");
  // B.TXT differs from the existing b.txt only in case, and the move is still refused. Moving a
  // folder onto a file and moving a missing source also fail.
  EXPECT_FALSE(MOVEFILE(path("a.txt"), path("B.TXT")));
  EXPECT_FALSE(MOVEFILE(path("carpeta"), path("b.txt")));
  EXPECT_FALSE(MOVEFILE(path("falta.txt"), path("c.txt")));
  EXPECT_EQ(read("a.txt"), "a");
  EXPECT_EQ(read("b.txt"), "b");

  // A file moves into a folder written in another case and with backslashes; the folder is then
  // renamed.
  EXPECT_TRUE(MOVEFILE(path("a.txt"), root_.string() + "\\CARPETA\\a.txt"));
  EXPECT_TRUE(MOVEFILE(root_.string() + "\\CARPETA", path("Anterior")));
  EXPECT_EQ(read("Anterior/a.txt"), "a");
  EXPECT_EQ(read("Anterior/x.txt"), "x");
  EXPECT_FALSE(fs::exists(root_ / "carpeta"));
}

TEST(FileVerCont, IsEmpty) {
  // FILEVERCONT always answers an empty text.
  EXPECT_EQ(FILEVERCONT(), "");
}

}  // namespace
