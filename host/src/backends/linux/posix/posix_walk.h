#pragma once
// Reaching an entry without following links (ports/file_system.h): the page's paths are
// walked from "/" one component at a time, every folder opened through
// openat(O_PATH | O_DIRECTORY | O_NOFOLLOW) from the one before, so that a link swapped in
// anywhere after the scope test fails (ELOOP, ENOTDIR) instead of leading elsewhere; the
// entry is then opened with O_NOFOLLOW and without waiting. Any thread.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "backends/linux/posix/posix_descriptor.h"

namespace velumo::platform::posix {

// The components of an absolute path; empty ones ("//", a trailing "/") are skipped.
[[nodiscard]] std::vector<std::string_view> path_components(std::string_view path);

// openat(2) retried on EINTR, O_CLOEXEC added.
[[nodiscard]] FileResult<Fd> open_at(int folder, std::string_view name, int flags, mode_t mode = 0);

// A folder reached by the walk, opened O_PATH; the base for the *at calls.
[[nodiscard]] FileResult<Fd> open_root();
[[nodiscard]] FileResult<Fd> open_folder_in(int folder, std::string_view name);

// The folder that holds `resolved`, walked without following a link, and the last
// component ("." for "/"). ENOENT for a path that is not absolute or holds a NUL.
struct Parent {
  Fd folder;
  std::string name;
};
[[nodiscard]] FileResult<Parent> open_parent(std::string_view resolved);

// Opens `name` in `folder` (AT_FDCWD: a path as the system resolves it) with `flags` |
// O_NOFOLLOW | O_NOCTTY | O_CLOEXEC. With O_DIRECTORY in `flags` the folder alone is
// opened. Otherwise the open never waits (O_NONBLOCK, cleared once open: ENXIO, a FIFO
// without a reader, is FileFault::NotRegularFile); a folder fails with EISDIR, and
// FileFault::NotRegularFile is what reading gets for anything but a regular file and
// writing for a FIFO or a socket (either could hold a write once its buffer is full).
[[nodiscard]] FileResult<Fd> open_entry(int folder, const char* name, int flags, mode_t mode);

}  // namespace velumo::platform::posix
