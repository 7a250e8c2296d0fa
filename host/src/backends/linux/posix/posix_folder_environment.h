#pragma once
// The running process's folder environment: its variables, files read from disk, and the
// program's own path from /proc/self/exe. Taken once at start-up (main thread); the
// snapshot is then read from any thread.
#include <string>

#include "ports/folder_environment.h"

namespace velumo::platform {

[[nodiscard]] FolderEnvironment posix_folder_environment(std::string identifier);

}  // namespace velumo::platform
