#pragma once
// The running process's folder environments (platform/folder_environment.h): its variables,
// files read from disk, and the program's own path from /proc/self/exe. Taken once when the
// backend makes its ports (main thread); the snapshots are then read from any thread.
#include <string>

#include "platform/folder_environment.h"

namespace velumo::platform {

// The file service's base folders.
[[nodiscard]] FolderEnvironment posix_file_folders(std::string identifier);
// The path operations' folders.
[[nodiscard]] XdgEnvironment posix_folder_environment(std::string identifier);

}  // namespace velumo::platform
