/*
 * Writes a dragged picture to a folder of its own and keeps one such file at a time. A write
 * checks the name, hands back the last path when name and bytes are unchanged and the file still
 * exists, and otherwise writes a new file. Older entries go and `last_` changes only after that
 * succeeds, so a failed write leaves the earlier picture usable.
 */
#include "services/desktop/drag_files.h"

#include <filesystem>
#include <system_error>

#include "core/utf8.h"
#include "services/paths/folders.h"

namespace velumo::desktop {
namespace {

namespace stdfs = std::filesystem;

std::string drag_file_error(const std::string& path, const std::error_code& error) {
  return "failed to write the drag file " + path + ": " + error.message();
}

// A new file, owner-only: never one that was there (a link planted under the name included).
Result<void> write_new_file(platform::FileSystem& files, const std::string& path,
                            const std::vector<std::uint8_t>& bytes) {
  platform::OpenMode mode;
  mode.write = true;
  mode.create = platform::OpenMode::Create::New;
  mode.permissions = 0600;
  auto file = files.open_own(path, mode);
  if (!file) return fail(drag_file_error(path, file.error()));
  auto written = (*file)->write(bytes);
  // A failed close counts as a failed write, since the system may report a delayed write error
  // only then.
  if (written) written = (*file)->close();
  if (!written) return fail(drag_file_error(path, written.error()));
  return {};
}

// Every entry of `folder` but `keep`; what cannot be removed stays for the next time.
void remove_others(const std::string& folder, const stdfs::path& keep) {
  std::error_code error;
  for (const auto& entry : stdfs::directory_iterator(folder, error)) {
    // The paths are compared as text, so `keep` must begin with `folder` spelled the same way.
    if (entry.path() == keep) continue;
    stdfs::remove_all(entry.path(), error);
  }
}

}  // namespace

bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && is_valid_utf8(name);
}

Result<std::string> DragFiles::folder() {
  VELUMO_TRY(cache, paths::resolve_directory("appCache", folders_));
  const std::string folder = cache + "/drag";
  std::error_code error;
  // The error is not looked at; make_own_folder below decides the outcome.
  stdfs::create_directories(cache, error);
  if (auto made = files_->make_own_folder(folder); !made) return fail(drag_file_error(folder, made.error()));
  return folder;
}

Result<std::string> DragFiles::write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  if (!is_plain_file_name(name)) return fail("the drag file name `" + name + "` is not a plain file name");
  // Held to the end: otherwise one write's cleanup could delete the folder another is still
  // filling.
  std::lock_guard guard(lock_);
  std::error_code missing;
  if (last_ && last_->name == name && last_->bytes == bytes && stdfs::is_regular_file(last_->path, missing))
    return last_->path;
  VELUMO_TRY(drag, folder());
  auto unique = files_->make_unique_folder(drag);
  if (!unique) return fail(drag_file_error(drag + "/XXXXXX", unique.error()));
  const std::string path = unique->string() + "/" + name;
  if (auto written = write_new_file(*files_, path, bytes); !written) {
    // A separate error code, so the caller gets the write's error and not the cleanup's.
    std::error_code ignored;
    stdfs::remove_all(*unique, ignored);
    return fail(written.error().message);
  }
  remove_others(drag, *unique);
  last_ = Written{name, bytes, path};
  return path;
}

}  // namespace velumo::desktop
