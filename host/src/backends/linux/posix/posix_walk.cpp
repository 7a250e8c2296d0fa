#include "backends/linux/posix/posix_walk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/result.h"

namespace velumo::platform::posix {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    if (i > start) parts.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

FileResult<Fd> open_at(int folder, std::string_view name, int flags, mode_t mode) {
  const std::string text(name);
  int fd;
  do fd = ::openat(folder, text.c_str(), flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(system_error(errno));
  return Fd(fd);
}

namespace {
constexpr int kWalkedFolder = O_PATH | O_DIRECTORY | O_NOFOLLOW;
}  // namespace

FileResult<Fd> open_root() { return open_at(AT_FDCWD, "/", kWalkedFolder); }

FileResult<Fd> open_folder_in(int folder, std::string_view name) { return open_at(folder, name, kWalkedFolder); }

FileResult<Parent> open_parent(std::string_view resolved) {
  if (!resolved.starts_with('/') || resolved.find('\0') != std::string_view::npos)
    return std::unexpected(system_error(ENOENT));
  const auto parts = path_components(resolved);
  VELUMO_TRY(folder, open_root());
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    VELUMO_TRY(next, open_folder_in(folder.get(), parts[i]));
    folder = std::move(next);
  }
  return Parent{std::move(folder), parts.empty() ? std::string(".") : std::string(parts.back())};
}

FileResult<Fd> open_entry(int folder, const char* name, int flags, mode_t mode) {
  flags |= O_NOFOLLOW | O_NOCTTY;
  if (flags & O_DIRECTORY) return open_at(folder, name, flags, mode);
  // Opening a FIFO another process swapped in for a granted file would block a file thread
  // until a writer (or reader) came, and with every file thread blocked no file operation
  // answers. O_NONBLOCK makes the open return at once; it is cleared for the regular file.
  auto opened = open_at(folder, name, flags | O_NONBLOCK, mode);
  if (!opened) {
    if (opened.error() == system_error(ENXIO)) return std::unexpected(make_error_code(FileFault::NotRegularFile));
    return std::unexpected(opened.error());
  }
  struct stat st {};
  if (::fstat(opened->get(), &st) != 0) return std::unexpected(system_error(errno));
  // A read takes nothing but a regular file (a device such as /dev/zero never ends); a
  // write takes no FIFO or socket.
  const bool reading = (flags & O_ACCMODE) == O_RDONLY;
  if (S_ISDIR(st.st_mode)) return std::unexpected(system_error(EISDIR));
  if (reading ? !S_ISREG(st.st_mode) : (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
    return std::unexpected(make_error_code(FileFault::NotRegularFile));
  if (::fcntl(opened->get(), F_SETFL, ::fcntl(opened->get(), F_GETFL) & ~O_NONBLOCK) != 0)
    return std::unexpected(system_error(errno));
  return opened;
}

}  // namespace velumo::platform::posix
