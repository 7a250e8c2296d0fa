#pragma once
// The file-system port over POSIX (ports/file_system.h): the page's paths walked from "/"
// without following a link (posix_walk.h), the program's own files opened with O_NOFOLLOW,
// unique folders with mkdtemp, maps with mmap. Stateless; any thread.
#include <memory>

#include "ports/file_system.h"

namespace velumo::platform {

[[nodiscard]] std::shared_ptr<FileSystem> make_posix_file_system();

}  // namespace velumo::platform
