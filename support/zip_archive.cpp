#include "support/zip_archive.h"

#include <zip.h>

#include "paths/path_util.h"
#include "platform/path_lookup.h"
#include "xbase/codepage.h"
#include "xbase/error.h"

namespace renova {

namespace {

xbase::Error zip_error(std::string what, const std::string& file, zip_error_t* error) {
  if (error) what += std::string(": ") + zip_error_strerror(error);
  xbase::Error e(std::move(what));
  e.subsystem("ZIP").op("ZIPFILE").file(file);
  return e;
}

// Closes (discarding) an archive left open by an error, so nothing reaches its name.
struct ArchiveGuard {
  zip_t* archive = nullptr;
  ~ArchiveGuard() {
    if (archive) zip_discard(archive);
  }
};

}  // namespace

void zip_files(std::string_view archive, const std::vector<std::string>& files, int level) {
  const std::string target = platform::resolve_path(archive);
  if (files.empty()) throw zip_error("No files to compress", target, nullptr);

  int code = 0;
  ArchiveGuard guard;
  guard.archive = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!guard.archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    xbase::Error e = zip_error("Cannot create the archive", target, &error);
    zip_error_fini(&error);
    throw e;
  }

  for (const std::string& file : files) {
    const std::string source = platform::resolve_path(file);
    zip_source_t* data = zip_source_file(guard.archive, source.c_str(), 0, 0);
    if (!data) throw zip_error("Cannot read the file", source, zip_get_error(guard.archive));
    // Names inside the archive in UTF-8, which every unzip tool reads the same way.
    const std::string name = xbase::cp1252_to_utf8(GETFILENAME(file));
    zip_int64_t index =
        zip_file_add(guard.archive, name.c_str(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(data);
      throw zip_error("Cannot add the file", source, zip_get_error(guard.archive));
    }
    if (zip_set_file_compression(guard.archive, zip_uint64_t(index), ZIP_CM_DEFLATE,
                                 zip_uint32_t(level)) != 0)
      throw zip_error("Cannot set the compression", source, zip_get_error(guard.archive));
  }

  // The files are read and the archive written here, through a temporary name.
  if (zip_close(guard.archive) != 0)
    throw zip_error("Cannot write the archive", target, zip_get_error(guard.archive));
  guard.archive = nullptr;
}

}  // namespace renova
