#pragma once
// Opening exactly what the scope test allowed. The scope tests a path's canonical form
// (absolute, links resolved); the operations then open that same text one component at
// a time, every folder through openat(O_DIRECTORY | O_NOFOLLOW) from the one before and
// the last component with O_NOFOLLOW. A link swapped in after the test (another local
// process renaming a symlink over a granted file or folder) makes the open fail with
// ELOOP or ENOTDIR instead of leading outside the scope. Runs on worker threads.
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

#include "bridge/fs_scope.h"
#include "core/result.h"

namespace velumo::fs {

// An open descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The canonical form of `path` when the scope allows it; "forbidden path: " + path
// otherwise (the text the page gets, with the path as the page gave it).
[[nodiscard]] Result<std::string> allowed_path(const bridge::FsScope& scope, const std::string& path);

// The folder that holds `resolved` (opened O_PATH, no link followed on the way) and the
// last component ("." for "/"). Fails with the errno of the step that failed.
struct Parent {
  Fd folder;
  std::string name;
};
[[nodiscard]] std::expected<Parent, int> open_parent(std::string_view resolved);

// What open_resolved fails with for a FIFO, socket or device: no errno says "not a regular
// file"; system_error_text (write_file.h) words it.
inline constexpr int kNotRegularFile = -2;

// open(2) of `resolved` with `flags` | O_NOFOLLOW | O_CLOEXEC, through open_parent. Without
// O_DIRECTORY in `flags` the open never waits (O_NONBLOCK, cleared after), and fails with
// kNotRegularFile for what is not a regular file when reading, and for a FIFO (also one
// without a reader) or a socket when writing; a folder fails with EISDIR.
[[nodiscard]] std::expected<Fd, int> open_resolved(std::string_view resolved, int flags, mode_t mode = 0);

// Creates the folder `resolved` and the missing folders above it (mode `mode`), each only
// when the scope allows that folder; existing folders are walked through without
// following links. Fails with "forbidden path: " + the folder, or the errno text as
// "failed to create directory at path: " + `shown` + " with error: " + text.
[[nodiscard]] Result<void> make_folders(const bridge::FsScope& scope, std::string_view resolved, mode_t mode,
                                        const std::string& shown);

}  // namespace velumo::fs
