/*
 * Checks the path helpers against fixed tables: joining, cleaning and rootedness, root length,
 * name parts, extension change, folder part, trailing separators and resolving dot segments. Only
 * the last test touches the disk. It builds a temporary folder so that the folder tests, and the
 * rule that an existing folder is its own folder part, can be seen. Each table row prints its
 * input on failure, so the failing case is named.
 */
#include "paths/path_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_folder.h"

namespace fs = std::filesystem;
using namespace renova;

namespace {

// One input text and the text expected for it, shared by the one-argument tables below.
struct TextCase {
  std::string_view argument;
  std::string_view expected;
};

// The rows show the order of COMBINEPATH's rules. An empty side answers the other side only
// trimmed, so "C:\Da|tos" with an empty name keeps its `|`, while with "x" both sides are cleaned.
// A rooted name ("\Otro", "/Otro", "D:x") wins outright. No `\` is added after "C:" or a trailing
// `/`. The last row shows a `/` folder still gets a `\` joined.
TEST(PathUtil, CombinePath) {
  struct Case {
    std::string_view folder, name, expected;
  } cases[] = {
      {"C:\\Datos", "EMP0001", "C:\\Datos\\EMP0001"},
      {"C:\\Datos\\", "EMP0001", "C:\\Datos\\EMP0001"},
      {"C:/Datos/", "EMP0001", "C:/Datos/EMP0001"},
      {"C:", "Datos", "C:Datos"},
      {"C:\\Datos", "\\Otro", "\\Otro"},
      {"C:\\Datos", "/Otro", "/Otro"},
      {"C:\\Datos", "D:x", "D:x"},
      {"C:\\Datos", "..\\EMP", "C:\\Datos\\..\\EMP"},
      {"C:\\Da|tos", "", "C:\\Da|tos"},  // an empty name: trimmed, not cleaned
      {"C:\\Da|tos", "x", "C:\\Datos\\x"},
      {"  C:\\Datos  ", "  x.dbf ", "C:\\Datos\\x.dbf"},
      {"", " <x> ", "<x>"},  // an empty folder answers the name trimmed, not cleaned
      {"", "x", "x"},
      {"", "", ""},
      {"a\\\\b", "c", "a\\\\b\\c"},  // nothing inside either part is changed
      {"/work/datos", "EMPRESA.DBF", "/work/datos\\EMPRESA.DBF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(COMBINEPATH(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

TEST(PathUtil, SafePathAndRootedness) {
  // Quotes, `<`, `>`, `|` and control characters go, `*` and `?` stay, and the outer blanks are
  // trimmed.
  EXPECT_EQ(GETSAFEPATH("  C:\\<a>|\"b\"*?\x01\t.txt  "), "C:\\ab*?.txt");
  // A leading tab, carriage return and line feed are trimmed like blanks.
  EXPECT_EQ(GETSAFEPATH("\t\r\n x "), "x");
  struct Case {
    std::string_view path;
    bool rooted;
  } cases[] = {
      {"\\x", true}, {"/x", true}, {"C:x", true},    {"C:\\x", true},   {"  \\x", true},
      {"x", false},  {"", false},  {"..\\x", false}, {"\"C\":x", true},  // cleaned first
  };
  // Cleaning comes before the test: the quotes of "\"C\":x" go, leaving "C:x", whose second
  // character is `:`.
  for (const auto& c : cases) EXPECT_EQ(ISPATHROOTED(c.path), c.rooted) << c.path;
}

// A UNC root runs through the share name but not the separator after it: two separators, "server"
// (6), one `\` and "share" (5) make 14. With no share, "\\server" is 8, and `/` counts like `\`,
// so "//srv/share/x" gives 11.
TEST(PathUtil, RootLength) {
  struct Case {
    std::string_view path;
    std::size_t length;
  } cases[] = {
      {"\\\\server\\share\\dir", 14},
      {"\\\\server", 8},
      {"//srv/share/x", 11},
      {"\\x", 1},
      {"\\", 1},
      {"C:", 2},
      {"C:\\", 3},
      {"C:data", 2},
      {"data", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(internal::nGetRootLength(c.path), c.length) << c.path;
}

// The text after the last `\`, `/` or `:`, taken after cleaning, so " C:\a\<b>.txt " gives
// "b.txt". A trailing separator gives "".
TEST(PathUtil, FileNameParts) {
  const TextCase names[] = {
      {"C:\\a\\b.txt", "b.txt"}, {"C:b.txt", "b.txt"}, {"C:\\a\\", ""},
      {"/a/b.txt", "b.txt"},     {"b.txt", "b.txt"},   {" C:\\a\\<b>.txt ", "b.txt"},
  };
  for (const auto& c : names) EXPECT_EQ(GETFILENAME(c.argument), c.expected) << c.argument;

  // Only the last extension goes ("b.tar.gz" gives "b.tar"). A dot in a folder is ignored, and
  // ".cfg" is all extension, so nothing is left.
  const TextCase bare[] = {
      {"C:\\a\\b.tar.gz", "b.tar"},
      {".cfg", ""},
      {"C:\\a.b\\c", "c"},
      {"Diario.dbf", "Diario"},
  };
  for (const auto& c : bare)
    EXPECT_EQ(GETFILENAMEWITHOUTEXTENSION(c.argument), c.expected) << c.argument;

  // A lone trailing dot gives "". A dot before the last separator does not count, so "a/b.c/d" has
  // no extension.
  const TextCase extensions[] = {
      {"C:\\a\\b.txt", ".txt"}, {"b.", ""},  {"C:\\a.b\\c", ""},
      {"C:.x", ".x"},           {"abc", ""}, {"a/b.c/d", ""},
  };
  for (const auto& c : extensions) EXPECT_EQ(GETEXTENSION(c.argument), c.expected) << c.argument;
}

// An empty ext keeps the dot and an absent one drops it too. An ext without a dot gets one. A dot
// in a folder ("a.b\c") is not touched, and only the last extension is replaced: "C:x.a.b" becomes
// "C:x.a.c".
TEST(PathUtil, ChangeExtension) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> ext;
    std::string_view expected;
  } cases[] = {
      {"C:\\a\\Diario.dbf", ".CDX", "C:\\a\\Diario.CDX"},
      {"C:\\a\\Diario.dbf", "CDX", "C:\\a\\Diario.CDX"},
      {"C:\\a\\Diario.dbf", "", "C:\\a\\Diario."},
      {"C:\\a\\Diario.dbf", std::nullopt, "C:\\a\\Diario"},
      {"C:\\a.b\\c", ".x", "C:\\a.b\\c.x"},
      {"Diario", "fpt", "Diario.fpt"},
      {"", ".x", ""},  // an empty path stays empty
      {"C:x.a.b", ".c", "C:x.a.c"},
  };
  // "NIL" in the message only labels an absent ext.
  for (const auto& c : cases)
    EXPECT_EQ(CHANGEEXTENSION(c.path, c.ext), c.expected)
        << c.path << " / " << c.ext.value_or("NIL");
}

// A path no longer than its root answers absent rather than "": "C:\", "\\srv\share", "" and
// all-blank. A name with no folder answers a present "", and a drive-relative name answers "C:".
TEST(PathUtil, DirectoryName) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> expected;
  } cases[] = {
      {"C:\\Datos\\Diario.dbf", "C:\\Datos\\"},
      {"C:\\Datos\\EMP0001\\Diario.dbf", "C:\\Datos\\EMP0001\\"},
      {"C:\\Diario.dbf", "C:\\"},
      {"Diario.dbf", ""},
      {"C:Diario.dbf", "C:"},
      {"C:a:b", "C:"},  // a colon does not stop the walk back
      {"\\\\srv\\share\\x.dbf", "\\\\srv\\share\\"},
      {"\\\\srv\\share", std::nullopt},
      {"C:\\", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"/a/b/c.txt", "/a/b/"},
      {"C:\\Datos\\", "C:\\Datos\\"},
  };
  // Presence is compared first, so an absent answer where text is expected fails without being
  // dereferenced; texts are compared only when both are present.
  for (const auto& c : cases) {
    std::optional<std::string> got = GETDIRECTORYNAME(c.path);
    EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.path;
    if (got && c.expected) {
      EXPECT_EQ(*got, *c.expected) << c.path;
    }
  }
}

// ADDROOT trims and appends one `\` unless one is already there; blank or absent gives "". SUBROOT
// removes only one trailing separator, so "C:\Datos\\" keeps one.
TEST(PathUtil, AddAndSubRoot) {
  const TextCase add[] = {
      {"C:\\Datos", "C:\\Datos\\"},
      {"C:\\Datos\\", "C:\\Datos\\"},
      {"", ""},
      {"C:", "C:\\"},
      {"  C:\\x  ", "C:\\x\\"},
      {"   ", ""},
  };
  for (const auto& c : add) EXPECT_EQ(ADDROOT(c.argument), c.expected) << c.argument;
  EXPECT_EQ(ADDROOT(std::nullopt), "");

  const TextCase sub[] = {
      {"C:\\Datos\\", "C:\\Datos"},     {"C:\\", "C:"}, {"C:\\Datos", "C:\\Datos"},
      {"C:\\Datos\\\\", "C:\\Datos\\"}, {"", ""},       {" x\\ ", "x"},
  };
  for (const auto& c : sub) EXPECT_EQ(SUBROOT(c.argument), c.expected) << c.argument;
  EXPECT_EQ(SUBROOT(std::nullopt), "");

  // Any value is turned into text first.
  struct ValueCase {
    xbase::Value value;
    std::string_view add, sub;
  } values[] = {
      {xbase::Value::nil(), "", ""},
      {xbase::Value::character(" C:\\Datos\\ "), "C:\\Datos\\", "C:\\Datos"},
      {xbase::Value::memo("C:"), "C:\\", "C:"},
      {xbase::Value::integer(5), "5\\", "5"},
      {xbase::Value::number(1.5, 10, 2), "1.50\\", "1.50"},
      {xbase::Value::logical(true), ".T.\\", ".T."},
      {xbase::Value::date(2451545), "01-01-00\\", "01-01-00"},
  };
  // Each value kind is turned into text, then handled like the text overloads: 1.5 with 2 decimals
  // shows as "1.50", true as ".T.".
  for (const auto& c : values) {
    EXPECT_EQ(ADDROOT(c.value), c.add) << c.add;
    EXPECT_EQ(SUBROOT(c.value), c.sub) << c.sub;
  }

  // Folder names of the operating system end in its own separator.
#ifdef _WIN32
  EXPECT_EQ(ADDROOT("C:/data/"), "C:/data/\\");
  // Here `/` is not a trailing separator, so ADDROOT adds `\` after "C:/data/" and SUBROOT leaves
  // it.
  EXPECT_EQ(SUBROOT("C:/data/"), "C:/data/");
#else
  // Where the system's separator is `/`, a trailing `/` counts: nothing is added and SUBROOT
  // removes it. Without one, ADDROOT still appends `\`.
  EXPECT_EQ(ADDROOT("/work/data/"), "/work/data/");
  EXPECT_EQ(ADDROOT("/work/data"), "/work/data\\");
  EXPECT_EQ(SUBROOT("/work/data/"), "/work/data");
#endif
}

// `..` never climbs past a root: "C:\..\x" gives "C:\x" and "C:\.." keeps "C:\". In a relative
// path an unmatched `..` is kept ("a\..\..\b" gives "..\b"). A trailing separator survives, and
// both `/` and `\` split segments.
TEST(PathUtil, ResolvePath) {
  const TextCase cases[] = {
      {"C:\\App\\Bin\\..\\EMP", "C:\\App\\EMP"},
      {"C:\\App\\Bin\\..\\EMP\\", "C:\\App\\EMP\\"},
      {"C:\\App\\.\\Bin\\.\\x.dbf", "C:\\App\\Bin\\x.dbf"},
      {"C:\\App\\Bin\\..", "C:\\App"},
      {"C:\\App\\Bin\\.", "C:\\App\\Bin"},
      {"C:\\..\\x", "C:\\x"},
      {"C:\\..", "C:\\"},
      {"\\\\srv\\share\\a\\..\\b", "\\\\srv\\share\\b"},
      {"/work/main/build/..\\EMP", "/work/main/EMP"},
      {"..\\EMP", "..\\EMP"},
      {"a\\..\\..\\b", "..\\b"},
      {"a\\b", "a\\b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RESOLVEPATH(c.argument), c.expected) << c.argument;
  // Over 300 characters, so the `..` is left in place and the path comes back as given.
  std::string long_path = "C:\\" + std::string(300, 'a') + "\\..\\b";
  EXPECT_EQ(RESOLVEPATH(long_path), long_path);
}

// Names are joined with `\` and written in other cases ("datos", "DATOS") than the folder on disk,
// so these checks expect the folder tests to accept both.
TEST(PathUtil, FolderTestsOnRealFolders) {
  test_support::TempFolder temp("path_util");
  const fs::path& root = temp.path();
  fs::create_directories(root / "Datos");
  std::ofstream(root / "Datos" / "Diario.dbf") << "x";
  std::string base = root.string();

  EXPECT_TRUE(DIRECTORYEXISTS(base + "\\datos"));
  EXPECT_TRUE(DIRECTORYEXISTS(base + "\\DATOS\\"));
  EXPECT_FALSE(DIRECTORYEXISTS(base + "\\datos\\diario.dbf"));  // a file
  EXPECT_FALSE(DIRECTORYEXISTS(base + "\\falta"));
  EXPECT_FALSE(DIRECTORYEXISTS(""));

  // An existing folder is its own folder part.
  EXPECT_EQ(GETDIRECTORYNAME(base + "\\Datos"), base + "\\Datos");
  // A missing last component is not a folder, so the folder before it is answered with its
  // separator.
  EXPECT_EQ(GETDIRECTORYNAME(base + "\\Falta"), base + "\\");

  // Only the folder part is checked, so a missing file in an existing folder passes, and so does
  // the folder itself. A bare name has folder part "" and fails.
  EXPECT_TRUE(EXISTSPATH(base + "\\datos\\nuevo.dbf"));
  EXPECT_TRUE(EXISTSPATH(base + "\\datos"));
  EXPECT_FALSE(EXISTSPATH(base + "\\falta\\nuevo.dbf"));
  EXPECT_FALSE(EXISTSPATH("nuevo.dbf"));
  EXPECT_FALSE(EXISTSPATH(""));
}

}  // namespace
