#include "services/fs/scoped_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "services/fs/write_file.h"

namespace velumo::fs {
namespace {

// The components of an absolute path; empty ones ("//", a trailing "/") are skipped.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    if (i > start) parts.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::expected<Fd, int> open_at(int folder, std::string_view name, int flags, mode_t mode = 0) {
  const std::string text(name);
  int fd;
  do fd = ::openat(folder, text.c_str(), flags, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  return Fd(fd);
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::string> allowed_path(const bridge::FsScope& scope, const std::string& path) {
  std::string resolved = bridge::FsScope::canonical_form(path);
  if (resolved.empty() || !scope.allows_resolved(resolved))
    return fail("forbidden path: " + path);
  return resolved;
}

std::expected<Parent, int> open_parent(std::string_view resolved) {
  if (!resolved.starts_with('/') || resolved.find('\0') != std::string_view::npos) return std::unexpected(ENOENT);
  const auto parts = components(resolved);
  VELUMO_TRY(folder, open_at(AT_FDCWD, "/", kFolderFlags));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    VELUMO_TRY(next, open_at(folder.get(), parts[i], kFolderFlags));
    folder = std::move(next);
  }
  return Parent{std::move(folder), parts.empty() ? std::string(".") : std::string(parts.back())};
}

std::expected<Fd, int> open_resolved(std::string_view resolved, int flags, mode_t mode) {
  VELUMO_TRY(parent, open_parent(resolved));
  if (flags & O_DIRECTORY) return open_at(parent.folder.get(), parent.name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
  // Anything but a regular file is refused without waiting: opening a FIFO another process
  // swapped in for a granted file would block a file thread until a writer (or reader)
  // came, and with every file thread blocked no file operation answers. O_NONBLOCK makes
  // the open return at once; it is cleared again for the regular file.
  auto opened = open_at(parent.folder.get(), parent.name, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
  if (!opened) return std::unexpected(opened.error() == ENXIO ? kNotRegularFile : opened.error());
  struct stat st {};
  if (::fstat(opened->get(), &st) != 0) return std::unexpected(errno);
  // A read takes nothing but a regular file (a device such as /dev/zero never ends); a
  // write takes no FIFO or socket, which could hold it once their buffer is full.
  const bool reading = (flags & O_ACCMODE) == O_RDONLY;
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (reading ? !S_ISREG(st.st_mode) : (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
    return std::unexpected(kNotRegularFile);
  if (!(flags & O_NONBLOCK) && ::fcntl(opened->get(), F_SETFL, ::fcntl(opened->get(), F_GETFL) & ~O_NONBLOCK) != 0)
    return std::unexpected(errno);
  return opened;
}

Result<void> make_folders(const bridge::FsScope& scope, std::string_view resolved, mode_t mode,
                          const std::string& shown) {
  auto failed = [&shown](int error) {
    return fail("failed to create directory at path: " + shown + " with error: " + system_error_text(error));
  };
  if (!resolved.starts_with('/') || resolved.find('\0') != std::string_view::npos) return failed(ENOENT);
  auto folder = open_at(AT_FDCWD, "/", kFolderFlags);
  if (!folder) return failed(folder.error());
  std::string walked;
  for (const auto part : components(resolved)) {
    walked += "/";
    walked += part;
    auto next = open_at(folder->get(), part, kFolderFlags);
    if (!next && next.error() == ENOENT) {
      // Every folder made here is one the scope allows, not only the last.
      if (!scope.allows_resolved(walked)) return fail("forbidden path: " + walked);
      if (::mkdirat(folder->get(), std::string(part).c_str(), mode) != 0 && errno != EEXIST) return failed(errno);
      next = open_at(folder->get(), part, kFolderFlags);
    }
    if (!next) return failed(next.error());
    *folder = std::move(*next);
  }
  return {};
}

}  // namespace velumo::fs
