/*
 * Unpacks a zip archive, from memory or from a file, into a folder. Both entry points only build a
 * libzip source and hand it to extract_from, which opens it, checks all the names in a first pass
 * and writes the entries in a second. The first error ends the work and is returned as text made
 * from libzip's error code.
 */
#include "services/updater/zip_extract.h"

#include <memory>
#include <vector>

#include <zip.h>

#include "services/updater/file_out.h"

namespace velumo::updater {
namespace {

// zip_discard closes without writing anything back, and frees the source the archive took over.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using FilePtr = std::unique_ptr<zip_file_t, FileCloser>;

std::string zip_message(int code, const char* detail) {
  switch (code) {
    case ZIP_ER_NOENT:
      return "specified file not found in archive";
    // Unknown compression, encryption and password errors share one text, so callers can tell an
    // unsupported archive from a broken one.
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_OPNOTSUPP:
      return std::string("unsupported Zip archive: ") + detail;
    default:
      return std::string("invalid Zip archive: ") + detail;
  }
}

// Copies the text out of `error`, so it must run before zip_error_fini releases it.
std::string zip_message(zip_error_t* error) {
  return zip_message(zip_error_code_zip(error), zip_error_strerror(error));
}

}  // namespace

bool is_safe_entry_name(std::string_view name) {
  if (name.empty()) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.front() == '/' || name.front() == '\\') return false;
  // Applies on every platform, so a relative name such as "a:b" is refused too.
  if (name.size() >= 2 && name[1] == ':') return false;  // "C:…" on Windows
  // Compares whole components: "a/../b" and "a\..\b" are refused, "a..b" is accepted.
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

namespace {

// Opens the archive of `source` (taken over in every case) and extracts it.
Result<void> extract_from(platform::FileSystem& files, zip_source_t* source, zip_error_t& error,
                          const std::filesystem::path& folder) {
  // Creating the source failed, and `error` already holds the reason.
  if (source == nullptr) {
    std::string message = zip_message(&error);
    zip_error_fini(&error);
    return fail(message);
  }
  // ZIP_CHECKCONS makes libzip run stricter consistency checks on opening and refuse an archive
  // that fails them.
  ArchivePtr archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    // libzip takes the source over only when opening succeeds; after a failure it is still ours to
    // free.
    zip_source_free(source);
    std::string message = zip_message(&error);
    zip_error_fini(&error);
    return fail(message);
  }
  // Later errors are read from the archive or the open entry, so this one is finished with.
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return fail("invalid Zip archive: cannot count entries");

  struct Entry {
    zip_uint64_t index;
    std::string name;
    bool directory;
  };
  std::vector<Entry> entries;
  // Every name is checked first, so a bad archive writes nothing.
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // libzip marks in `valid` which fields it filled in; without the name bit st.name must not be
    // read.
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      return fail(zip_message(zip_get_error(archive.get())));
    }
    std::string name = st.name;
    if (!is_safe_entry_name(name)) return fail("invalid Zip archive: Invalid file path");
    // Zip has folders as entries whose name ends in a separator. back() is fine here because an
    // empty name was refused above.
    bool directory = name.back() == '/' || name.back() == '\\';
    entries.push_back({static_cast<zip_uint64_t>(i), std::move(name), directory});
  }

  std::vector<std::uint8_t> buffer(64 * 1024);
  // An error in this pass stops at that entry; the entries before it are already in `folder`.
  for (const auto& entry : entries) {
    std::filesystem::path target = folder / std::filesystem::path(entry.name).relative_path();
    if (entry.directory) {
      VELUMO_TRY_VOID(make_folders(target));
      continue;
    }
    // An archive may hold "a/b.txt" without an entry for "a/", so the parent is made for each
    // file.
    VELUMO_TRY_VOID(make_folders(target.parent_path()));

    FilePtr file(zip_fopen_index(archive.get(), entry.index, 0));
    if (!file) return fail(zip_message(zip_get_error(archive.get())));
    VELUMO_TRY(out, FileOut::create(files, target));
    for (;;) {
      // Returns the bytes read, 0 at the end of the entry and a negative number on error. Only the
      // first n bytes of the shared buffer belong to this round.
      zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
      if (n < 0) return fail(zip_message(zip_file_get_error(file.get())));
      if (n == 0) break;
      VELUMO_TRY_VOID(out.write(std::span(buffer.data(), static_cast<std::size_t>(n))));
    }
    // Closed explicitly so that a failure on closing is returned as well.
    VELUMO_TRY_VOID(out.close());
  }
  return {};
}

}  // namespace

Result<void> extract_zip(platform::FileSystem& files, std::span<const std::uint8_t> bytes,
                         const std::filesystem::path& folder) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: `bytes` stays the caller's and must remain valid
  // until this returns. `error` is passed by reference, so extract_from sees what the source
  // creation put in it.
  return extract_from(files, zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error), error, folder);
}

Result<void> extract_zip_file(platform::FileSystem& files, const std::filesystem::path& archive,
                              const std::filesystem::path& folder) {
  zip_error_t error;
  zip_error_init(&error);
  // libzip takes the name as UTF-8 on Windows (its path is wide there) and as the bytes it
  // is elsewhere; u8string() is each of those.
  const std::u8string name = archive.u8string();
  // Start 0 and length -1 cover the file up to its end.
  return extract_from(files, zip_source_file_create(reinterpret_cast<const char*>(name.c_str()), 0, -1, &error), error,
                      folder);
}

}  // namespace velumo::updater
