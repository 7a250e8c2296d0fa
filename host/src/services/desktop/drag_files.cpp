#include "services/desktop/drag_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/utf8.h"
#include "services/paths/folders.h"

namespace velumo::desktop {
namespace {

namespace stdfs = std::filesystem;

std::string system_text(int error) { return std::system_category().message(error); }

Result<void> write_new_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("failed to write the drag file " + path + ": " + system_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail("failed to write the drag file " + path + ": " + system_text(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail("failed to write the drag file " + path + ": " + system_text(errno));
  return {};
}

// Every entry of `folder` but `keep`; what cannot be removed stays for the next time.
void remove_others(const std::string& folder, const std::string& keep) {
  std::error_code error;
  for (const auto& entry : stdfs::directory_iterator(folder, error)) {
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
  stdfs::create_directories(cache, error);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail("failed to write the drag file " + folder + ": " + system_text(errno));
  return folder;
}

Result<std::string> DragFiles::write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  if (!is_plain_file_name(name)) return fail("the drag file name `" + name + "` is not a plain file name");
  std::lock_guard guard(lock_);
  std::error_code missing;
  if (last_ && last_->name == name && last_->bytes == bytes && stdfs::is_regular_file(last_->path, missing))
    return last_->path;
  VELUMO_TRY(drag, folder());
  std::string unique = drag + "/XXXXXX";
  if (::mkdtemp(unique.data()) == nullptr)
    return fail("failed to write the drag file " + unique + ": " + system_text(errno));
  const std::string path = unique + "/" + name;
  if (auto written = write_new_file(path, bytes); !written) {
    std::error_code ignored;
    stdfs::remove_all(unique, ignored);
    return fail(written.error().message);
  }
  remove_others(drag, unique);
  last_ = Written{name, bytes, path};
  return path;
}

}  // namespace velumo::desktop
