// Files and folders by name: existence tests, folder creation and removal, copy, delete, the
// rename that never replaces, folder listing with Windows masks, attributes and temporary files.
// Every name may come from Windows (`\` separators, any case) and is looked up with resolve_path.
// Failures answer the Windows-style codes of platform/os_error.h; nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True when the path names an existing file (anything that is not a folder).
bool file_exists(std::string_view path);
// True when the path names an existing folder.
bool folder_exists(std::string_view path);

// Creates one folder. 0, 183 when the name exists (folder or file), 3 when the parent is missing.
int create_folder(std::string_view path);
// Creates a folder and every missing folder above it. 0 also when the folder exists already;
// 183 when a file has the folder's name, 3 when a file stands on the way to it.
int create_folders(std::string_view path);
// Removes a folder with everything in it (symbolic links are removed, never followed).
// 0, or 3 when the folder does not exist, or the code of the first entry that could not go.
int remove_tree(std::string_view path);

// Deletes one file. 0, 2 missing, 3 folder missing, 5 when the name is a folder.
int delete_file(std::string_view path);

// Copies a file's bytes, modification time and permissions. The copy is written under a temporary
// name beside the target and renamed into place, so the target is never left half-written and a
// file copied onto itself is kept. With replace false an existing target fails with 80.
int copy_file(std::string_view source, std::string_view target, bool replace = true);

// Renames a file or folder to a name that must not exist: 0, or 183 when the target exists (the
// source is left untouched), 2/3 when the source or the target's folder is missing. A file moved to
// another file system is copied and then deleted, as the Windows move does; a folder is not.
int rename_no_replace(std::string_view source, std::string_view target);

// File attributes in the Windows bit values.
enum FileAttribute : std::uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  kAttrNormal = 0x80,
};
// The attributes of a file or folder: 0 and the bits, or an os code. A name starting with a dot
// is hidden; a file without write permission is read-only.
int file_attributes(std::string_view path, std::uint32_t& attributes);

struct FolderEntry {
  std::string name;
  std::uint64_t size = 0;        // bytes; 0 for folders
  std::int64_t modified = 0;     // seconds since 1970-01-01 UTC
  std::uint32_t attributes = 0;  // FileAttribute bits
  bool folder() const { return (attributes & kAttrDirectory) != 0; }
};

struct ListOptions {
  bool folders = false;  // list folders too (never "." and "..")
  bool hidden = false;   // list hidden entries too
};

// The entries of a folder whose names match a mask ("*.xml", "*.", "EMP????", "*.*"), compared
// without regard to case, with the Windows meaning of `*`, `?` and `.`. Entries come in name order
// without regard to case. 0, or 3 when the folder does not exist.
int list_folder(std::string_view folder, std::string_view mask, std::vector<FolderEntry>& entries,
                ListOptions options = {});

// The same for a folder and mask written as one pattern ("C:\Schema\COMMON\TABLES\*.xml"); a
// pattern without a separator lists the current folder.
int list_pattern(std::string_view pattern, std::vector<FolderEntry>& entries,
                 ListOptions options = {});

// True when a name matches a Windows mask.
bool mask_matches(std::string_view mask, std::string_view name);

// The temporary folder with a trailing separator (TMPDIR, else /tmp/).
std::string temp_folder();
// Creates a new empty file named folder + prefix (its first 3 characters) + a hexadecimal number
// + ".TMP" and stores its full name. 0 or an os code.
int temp_file(std::string_view folder, std::string_view prefix, std::string& name);

namespace internal {

// The rename without replacing for file systems that refuse the kernel's no-replace rename: a hard
// link for files, a test and a plain rename otherwise. Native paths, no name lookup.
int rename_no_replace_fallback(const std::string& from, const std::string& to);

}  // namespace internal

}  // namespace platform
