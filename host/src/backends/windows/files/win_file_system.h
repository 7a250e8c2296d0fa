#pragma once
// The file-system port over Win32 handles (ports/file_system.h): the page's paths walked
// from their root without following a link and with the folders above held (win_walk.h),
// the program's own files opened with FILE_FLAG_OPEN_REPARSE_POINT and refused when they are
// a link, owner-only entries with an ACL for the current user alone (win_owner_only.h),
// unique folders drawn at random, maps with CreateFileMappingW. Paths are UTF-8 in, UTF-16
// to the system. Stateless; any thread.
#include <memory>

#include "ports/file_system.h"

namespace velumo::platform {

[[nodiscard]] std::shared_ptr<FileSystem> make_windows_file_system();

}  // namespace velumo::platform
