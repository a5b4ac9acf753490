/*
 * Checks the by-name file operations in a fresh folder per test, reaching files through two
 * spellings: the native relative path, and the same path upper-cased with backslash separators, so
 * most calls depend on resolve_path finding names in any case. Each test calls the platform
 * functions and then inspects the disk with std::filesystem, comparing answers with the
 * Windows-style codes and checking that failures leave files and folder contents unchanged.
 * Table-driven cases carry source, target and expected code, and a failing expectation prints its
 * pair.
 */
#include "platform/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/os_error.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed at the end.
class FilesystemTest : public ::testing::Test {
 protected:
  // A native path below the test folder, spelled exactly as stored.
  std::string path(const std::string& relative) const { return (root_ / relative).string(); }
  // The same path written the Windows way, in upper case below the test folder.
  std::string windows(const std::string& relative) const {
    // windows("datos/diario.dbf") gives the root + "\DATOS\DIARIO.DBF"; the root keeps its native
    // spelling, and windows("") ends in a lone backslash.
    std::string upper = relative;
    for (char& c : upper) c = (c == '/') ? '\\' : char(std::toupper((unsigned char)c));
    return root_.string() + "\\" + upper;
  }
  void write(const std::string& relative, const std::string& text) const {
    // Parent folders are made first, so a nested relative path is written in one call.
    fs::create_directories((root_ / relative).parent_path());
    test_support::write_file(root_ / relative, text);
  }
  std::string read(const std::string& relative) const {
    return test_support::read_file(root_ / relative);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    // Sorted by plain byte order, so upper-case names come before lower-case ones.
    for (const auto& e : fs::directory_iterator(root_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  test_support::TempFolder folder_{"fs"};
  // Bound to the folder's path; folder_ is declared first, so it exists when this reference is
  // initialized.
  const fs::path& root_ = folder_.path();
};

TEST_F(FilesystemTest, ExistenceTestsLookUpNamesInAnyCase) {
  // Stored as Datos/Diario.dbf and found through an all upper-case spelling; a trailing backslash
  // still names the folder, and an empty path is neither a file nor a folder.
  write("Datos/Diario.dbf", "x");
  EXPECT_TRUE(platform::file_exists(windows("datos/diario.dbf")));
  EXPECT_FALSE(platform::folder_exists(windows("datos/diario.dbf")));
  EXPECT_TRUE(platform::folder_exists(windows("datos")));
  EXPECT_TRUE(platform::folder_exists(windows("datos") + "\\"));
  EXPECT_FALSE(platform::file_exists(windows("datos")));
  EXPECT_FALSE(platform::file_exists(windows("datos/nada.dbf")));
  EXPECT_FALSE(platform::folder_exists(""));
  EXPECT_FALSE(platform::file_exists(""));
}

TEST_F(FilesystemTest, CreateFolderAnswersWindowsCodes) {
  // The Windows spelling is stored as written, so the folder on disk is UNO; the lower-case native
  // path then finds it.
  EXPECT_EQ(platform::create_folder(windows("uno")), platform::kOsOk);
  EXPECT_TRUE(fs::is_directory(root_ / "UNO"));
  EXPECT_EQ(platform::create_folder(path("uno")), platform::kOsAlreadyExists);
  EXPECT_EQ(platform::create_folder(windows("falta/dos")), platform::kOsPathNotFound);
  EXPECT_EQ(platform::create_folders(windows("uno/a/b/c")), platform::kOsOk);
  EXPECT_TRUE(fs::is_directory(root_ / "UNO" / "A" / "B" / "C"));
  EXPECT_EQ(platform::create_folders(windows("uno/a")), platform::kOsOk);  // existing is fine
  // A file named fichero: as the target it gives 183, and standing on the way at any depth it
  // gives 3.
  write("fichero", "x");
  EXPECT_EQ(platform::create_folders(path("fichero")), platform::kOsAlreadyExists);
  EXPECT_EQ(platform::create_folders(path("fichero/debajo")), platform::kOsPathNotFound);
  EXPECT_EQ(platform::create_folders(path("fichero/debajo/mas")), platform::kOsPathNotFound);
}

TEST_F(FilesystemTest, DeleteFileAnswersWindowsCodes) {
  write("a.txt", "x");
  fs::create_directories(root_ / "carpeta");
  EXPECT_EQ(platform::delete_file(windows("a.txt")), platform::kOsOk);
  EXPECT_FALSE(fs::exists(root_ / "a.txt"));
  EXPECT_EQ(platform::delete_file(path("a.txt")), platform::kOsFileNotFound);
  EXPECT_EQ(platform::delete_file(path("falta/a.txt")), platform::kOsPathNotFound);
  EXPECT_EQ(platform::delete_file(path("carpeta")), platform::kOsAccessDenied);
  EXPECT_TRUE(fs::is_directory(root_ / "carpeta"));
}

TEST_F(FilesystemTest, CopyReplacesThroughATemporaryNameAndKeepsTimes) {
  // 300000 bytes take several passes of the 64 KiB read loop; every seventh byte varies, so a
  // misplaced block would show.
  std::string big(300000, 'b');
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = char(i);
  write("origen.dbf", big);
  write("destino.dbf", "old");
  // The source is made 48 hours older, so a copy stamped with the current time would not compare
  // equal.
  fs::last_write_time(root_ / "origen.dbf",
                      fs::last_write_time(root_ / "origen.dbf") - std::chrono::hours(48));

  EXPECT_EQ(platform::copy_file(windows("origen.dbf"), windows("destino.dbf")), platform::kOsOk);
  EXPECT_EQ(read("destino.dbf"), big);
  EXPECT_EQ(fs::last_write_time(root_ / "destino.dbf"), fs::last_write_time(root_ / "origen.dbf"));
  // The existing target kept its stored name; no temporary file is left behind.
  EXPECT_EQ(names(), (std::vector<std::string>{"destino.dbf", "origen.dbf"}));

  // A target that does not exist yet, through native paths.
  EXPECT_EQ(platform::copy_file(path("origen.dbf"), path("nuevo.dbf")), platform::kOsOk);
  EXPECT_EQ(read("nuevo.dbf"), big);
  // A file copied onto itself is kept whole.
  EXPECT_EQ(platform::copy_file(path("origen.dbf"), windows("origen.dbf")), platform::kOsOk);
  EXPECT_EQ(read("origen.dbf"), big);
}

TEST_F(FilesystemTest, CopyFailuresLeaveEverythingAsItWas) {
  write("a.txt", "a");
  write("b.txt", "b");
  fs::create_directories(root_ / "carpeta");
  // Each case fails before anything is written: an existing target without replace, a missing
  // source file or folder, a missing target folder, a folder as target and a folder as source.
  struct Case {
    std::string source, target;
    bool replace;
    int code;
  } cases[] = {
      {"a.txt", "b.txt", false, platform::kOsFileExists},
      {"falta.txt", "c.txt", true, platform::kOsFileNotFound},
      {"falta/x.txt", "c.txt", true, platform::kOsPathNotFound},
      {"a.txt", "falta/c.txt", true, platform::kOsPathNotFound},
      {"a.txt", "carpeta", true, platform::kOsAccessDenied},
      {"carpeta", "c.txt", true, platform::kOsAccessDenied},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::copy_file(path(c.source), path(c.target), c.replace), c.code)
        << c.source << " -> " << c.target;
  }
  EXPECT_EQ(read("a.txt"), "a");
  EXPECT_EQ(read("b.txt"), "b");
  // No failure leaves a temporary name behind.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "carpeta"}));
}

TEST_F(FilesystemTest, RenameNeverReplaces) {
  write("a.txt", "a");
  write("B.TXT", "b");
  fs::create_directories(root_ / "Dir1");
  fs::create_directories(root_ / "Dir2");
  // A file and a folder as source onto an existing file or folder, then both kinds of missing
  // name; the first case finds B.TXT through lower case.
  struct Case {
    std::string source, target;
    int code;
  } cases[] = {
      {"a.txt", "b.txt", platform::kOsAlreadyExists},  // the target exists in another case
      {"a.txt", "dir1", platform::kOsAlreadyExists},
      {"dir1", "dir2", platform::kOsAlreadyExists},
      {"dir1", "b.txt", platform::kOsAlreadyExists},
      {"falta.txt", "c.txt", platform::kOsFileNotFound},
      {"a.txt", "falta/c.txt", platform::kOsPathNotFound},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::rename_no_replace(windows(c.source), windows(c.target)), c.code)
        << c.source << " -> " << c.target;
  // Every refusal left both files as they were.
  EXPECT_EQ(read("a.txt"), "a");
  EXPECT_EQ(read("B.TXT"), "b");

  // The source is found in any case, and the target lands in the folder stored as Dir1.
  EXPECT_EQ(platform::rename_no_replace(windows("a.txt"), path("dir1/c.txt")), platform::kOsOk);
  EXPECT_EQ(read("Dir1/c.txt"), "a");
  EXPECT_EQ(platform::rename_no_replace(windows("dir1"), path("Dir3")), platform::kOsOk);
  EXPECT_EQ(read("Dir3/c.txt"), "a");
  // Only the case changes: the stored name takes the new spelling.
  EXPECT_EQ(platform::rename_no_replace(path("B.TXT"), path("b.txt")), platform::kOsOk);
  // a.txt ended in Dir3, and B.TXT now carries the spelling b.txt.
  EXPECT_EQ(names(), (std::vector<std::string>{"Dir2", "Dir3", "b.txt"}));
}

// The path taken where the file system cannot rename without replacing gives the same answers.
TEST_F(FilesystemTest, RenameFallbackNeverReplaces) {
  write("a.txt", "a");
  write("b.txt", "b");
  fs::create_directories(root_ / "dir1");
  fs::create_directories(root_ / "dir2");
  // Native paths in their stored case, since the fallback does no lookup; files take the hard-link
  // path and folders the test and rename.
  struct Case {
    std::string source, target;
    int code;
  } cases[] = {
      {"a.txt", "b.txt", platform::kOsAlreadyExists},
      {"a.txt", "dir1", platform::kOsAlreadyExists},
      {"dir1", "dir2", platform::kOsAlreadyExists},
      {"falta.txt", "c.txt", platform::kOsFileNotFound},
      {"a.txt", "falta/c.txt", platform::kOsPathNotFound},
      {"a.txt", "c.txt", platform::kOsOk},
      {"dir1", "dir3", platform::kOsOk},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::internal::rename_no_replace_fallback(path(c.source), path(c.target)),
              c.code)
        << c.source << " -> " << c.target;
  // The two successful cases moved a.txt to c.txt and dir1 to dir3.
  EXPECT_EQ(names(), (std::vector<std::string>{"b.txt", "c.txt", "dir2", "dir3"}));
  EXPECT_EQ(read("c.txt"), "a");
  EXPECT_EQ(read("b.txt"), "b");
}

// A rename across file systems moves a file by copying it, and refuses a folder.
TEST_F(FilesystemTest, RenameToAnotherFileSystem) {
  // A folder under /dev/shm named by process id; the test is skipped unless it is on a different
  // device from the test folder.
  fs::path other = fs::path("/dev/shm") / ("fs_" + std::to_string(::getpid()));
  std::error_code error;
  fs::create_directories(other / "carpeta", error);
  struct stat a, b;
  if (error || ::stat(other.c_str(), &a) != 0 || ::stat(root_.c_str(), &b) != 0 ||
      a.st_dev == b.st_dev) {
    fs::remove_all(other, error);
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  std::ofstream(other / "a.txt") << "a";
  std::ofstream(other / "b.txt") << "b";
  write("b.txt", "here");
  // The source is spelled A.TXT to go through the lookup; the file is copied across and its
  // original removed.
  EXPECT_EQ(platform::rename_no_replace((other / "A.TXT").string(), path("a.txt")),
            platform::kOsOk);
  EXPECT_EQ(read("a.txt"), "a");
  EXPECT_FALSE(fs::exists(other / "a.txt"));
  // An existing target refuses the move, and the source stays.
  EXPECT_EQ(platform::rename_no_replace((other / "b.txt").string(), path("b.txt")),
            platform::kOsAlreadyExists);
  EXPECT_EQ(read("b.txt"), "here");
  EXPECT_TRUE(fs::exists(other / "b.txt"));
  // A folder cannot cross file systems: 17, and it stays where it was.
  EXPECT_EQ(platform::rename_no_replace((other / "carpeta").string(), path("carpeta")), 17);
  EXPECT_TRUE(fs::is_directory(other / "carpeta"));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt"}));
  // The fixture removes only its own folder, so the one on the other file system is removed here.
  fs::remove_all(other);
}

TEST_F(FilesystemTest, RemoveTreeRemovesEverythingButFollowsNoLink) {
  // The tree holds a read-only file, a hidden file and a symbolic link to a folder outside it;
  // removal takes them all and leaves kept.txt behind the link.
  write("keep/kept.txt", "k");
  write("tree/a/b/c.txt", "c");
  write("tree/.hidden", "h");
  fs::permissions(root_ / "tree" / "a" / "b" / "c.txt", fs::perms::owner_read);
  fs::create_directory_symlink(root_ / "keep", root_ / "tree" / "link");
  EXPECT_EQ(platform::remove_tree(windows("tree")), platform::kOsOk);
  EXPECT_FALSE(fs::exists(root_ / "tree"));
  EXPECT_EQ(read("keep/kept.txt"), "k");
  // A second removal and a path naming a file both answer 3.
  EXPECT_EQ(platform::remove_tree(path("tree")), platform::kOsPathNotFound);
  EXPECT_EQ(platform::remove_tree(path("keep/kept.txt")), platform::kOsPathNotFound);
}

TEST(MaskMatches, FollowsWindowsWildcards) {
  // Each case pairs a mask and a name with the expected answer; case is ignored, an empty mask
  // matches everything and `?` may match nothing before a dot or at the end.
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  } cases[] = {
      {"*.xml", "Diario.XML", true},
      {"*.xml", "a.b.xml", true},
      {"*.xml", "a.xml.bak", false},
      {"*.xml", "xml", false},
      {"*.*", "sinpunto", true},
      {"*.*", "a.b", true},
      {"*", "a.b", true},
      {"*.", "EMP0001", true},
      {"*.", "a.b", false},
      {"EMP????", "EMP0001", true},
      {"EMP????", "emp01", true},
      {"EMP????", "EMP00001", false},
      {"a?.txt", "a.txt", true},
      {"a?.txt", "ab.txt", true},
      {"a?.txt", "abc.txt", false},
      {"d*.dbf", "Diario.dbf", true},
      {"d*.dbf", "Xdiario.dbf", false},
      {"*.d?f", "a.dbf", true},
      {"*.d?f", "a.df", false},
      {"", "any", true},
      {"Diario.dbf", "DIARIO.DBF", true},
      {"Diario.dbf", "Diario.dbf2", false},
      {"*.\xe1", "x.\xc1", true},  // accented letters fold in Windows-1252
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::mask_matches(c.mask, c.name), c.match) << c.mask << " ~ " << c.name;
}

TEST_F(FilesystemTest, ListFolderWithMasksFoldersAndHiddenEntries) {
  write("Diario.XML", "12345");
  write("config.xml", "1");
  write("notas.txt", "1");
  write(".oculto.xml", "1");
  fs::create_directories(root_ / "Sub.xml");
  fs::create_directories(root_ / "EMP0001");
  // Answers the names in byte order, so expectations do not depend on listing order; the folder is
  // passed in the Windows spelling with a trailing backslash.
  auto listed = [&](const std::string& mask, platform::ListOptions options) {
    std::vector<platform::FolderEntry> entries;
    EXPECT_EQ(platform::list_folder(windows(""), mask, entries, options), platform::kOsOk);
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
  };
  using V = std::vector<std::string>;
  std::vector<platform::FolderEntry> in_order;
  // Left unsorted to check list_folder's own order, which ignores case: config.xml comes before
  // Diario.XML. The hidden file is left out by default.
  ASSERT_EQ(platform::list_folder(path(""), "*.*", in_order, {.folders = true}), platform::kOsOk);
  V order;
  for (const auto& e : in_order) order.push_back(e.name);
  EXPECT_EQ(order, (V{"config.xml", "Diario.XML", "EMP0001", "notas.txt", "Sub.xml"}));
  EXPECT_EQ(listed("*.xml", {}), (V{"Diario.XML", "config.xml"}));
  EXPECT_EQ(listed("*.xml", {.folders = true}), (V{"Diario.XML", "Sub.xml", "config.xml"}));
  EXPECT_EQ(listed("*.xml", {.folders = true, .hidden = true}),
            (V{".oculto.xml", "Diario.XML", "Sub.xml", "config.xml"}));
  // Every file has a dot, so `*.` keeps only the folder EMP0001.
  EXPECT_EQ(listed("*.", {.folders = true}), (V{"EMP0001"}));
  EXPECT_EQ(listed("*.*", {}), (V{"Diario.XML", "config.xml", "notas.txt"}));

  std::vector<platform::FolderEntry> entries;
  // A backslash pattern with an upper-case mask finds the two visible .xml files; the folder
  // Sub.xml is left out.
  ASSERT_EQ(platform::list_pattern(root_.string() + "\\*.XML", entries), platform::kOsOk);
  EXPECT_EQ(entries.size(), 2u);
  // The root keeps its separator, so this lists "/" and finds tmp among its folders.
  ASSERT_EQ(platform::list_pattern("/*.*", entries, {.folders = true}), platform::kOsOk);
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const auto& e) { return e.name == "tmp" && e.folder(); }));
  // A mask without wildcards matches one name in any case; its size is the five bytes written and
  // its time is within two minutes of now.
  ASSERT_EQ(platform::list_folder(path(""), "diario.xml", entries), platform::kOsOk);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, 5u);
  EXPECT_FALSE(entries[0].folder());
  EXPECT_NEAR(double(entries[0].modified), double(std::time(nullptr)), 120.0);
  // A missing folder answers 3 and empties entries, which still held the last result.
  EXPECT_EQ(platform::list_folder(path("falta"), "*.*", entries), platform::kOsPathNotFound);
  EXPECT_TRUE(entries.empty());
}

TEST_F(FilesystemTest, AttributesInWindowsBits) {
  write("a.txt", "x");
  write(".h", "x");
  write("ro.txt", "x");
  fs::permissions(root_ / "ro.txt", fs::perms::owner_read);
  fs::create_directories(root_ / "dir");
  // Names join the root with a backslash and are looked up in any case; each failure must also
  // reset attributes from 99 to 0.
  struct Case {
    std::string name;
    int code;
    std::uint32_t attributes;
  } cases[] = {
      {"A.TXT", platform::kOsOk, platform::kAttrArchive},
      {".h", platform::kOsOk, platform::kAttrArchive | platform::kAttrHidden},
      {"ro.txt", platform::kOsOk, platform::kAttrArchive | platform::kAttrReadOnly},
      {"DIR", platform::kOsOk, platform::kAttrDirectory},
      {"falta", platform::kOsFileNotFound, 0},
      {"falta/x", platform::kOsPathNotFound, 0},
  };
  for (const auto& c : cases) {
    std::uint32_t attributes = 99;
    EXPECT_EQ(platform::file_attributes(root_.string() + "\\" + c.name, attributes), c.code)
        << c.name;
    EXPECT_EQ(attributes, c.attributes) << c.name;
  }
}

TEST_F(FilesystemTest, TemporaryFilesAreNewEmptyAndUnique) {
  // The temporary folder exists and ends in a separator.
  std::string folder = platform::temp_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::is_directory(folder));

  std::vector<std::string> made;
  for (int i = 0; i < 20; ++i) {
    std::string name;
    // The prefix TMPX is cut to TMP, and each name lies directly in the test folder.
    ASSERT_EQ(platform::temp_file(path(""), "TMPX", name), platform::kOsOk);
    std::string file = fs::path(name).filename();
    EXPECT_EQ(fs::path(name).parent_path(), root_);
    EXPECT_EQ(file.substr(0, 3), "TMP");
    EXPECT_EQ(file.substr(file.size() - 4), ".TMP");
    // Between the three-letter prefix and ".TMP" lie one to four upper-case hexadecimal digits.
    std::string hex = file.substr(3, file.size() - 7);
    EXPECT_GE(hex.size(), 1u);
    EXPECT_LE(hex.size(), 4u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << file;
    EXPECT_EQ(fs::file_size(name), 0u);
    made.push_back(name);
  }
  // All 20 names differ.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(std::unique(made.begin(), made.end()), made.end());
  std::string name;
  // A missing folder answers 3 and leaves name empty.
  EXPECT_EQ(platform::temp_file(path("falta"), "TMP", name), platform::kOsPathNotFound);
  EXPECT_TRUE(name.empty());
}

}  // namespace
