#pragma once
// Reaching exactly what the scope test allowed. The scope tests a path's canonical form
// (absolute, links resolved); the operations then hand that same text to the file-system
// port, which walks it one component at a time and follows no link on the way nor at the
// end (ports/file_system.h). A link swapped in after the test (another local process
// renaming a symlink over a granted file or folder) makes the operation fail instead of
// leading outside the scope. Runs on worker threads.
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/fs_scope.h"
#include "core/result.h"
#include "ports/file_system.h"

namespace velumo::fs {

// The canonical form of `path` when the scope allows it; "forbidden path: " + path
// otherwise (the text the page gets, with the path as the page gave it).
[[nodiscard]] Result<std::string> allowed_path(const bridge::FsScope& scope, const std::string& path);

// Creates the folder `resolved` and the missing folders above it (permissions `mode`),
// each only when the scope allows that folder; existing folders are walked through without
// following links. Fails with "forbidden path: " + the folder, or the system's text as
// "failed to create directory at path: " + `shown` + " with error: " + text.
[[nodiscard]] Result<void> make_folders(platform::FileSystem& files, const bridge::FsScope& scope,
                                        std::string_view resolved, std::uint32_t mode, const std::string& shown);

}  // namespace velumo::fs
