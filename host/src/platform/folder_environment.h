#pragma once
// Port: what the fs service reads from the system to find the well-known folders (the
// XDG environment, ~/.config/user-dirs.dirs, the program's own folder). The POSIX backend
// implements system() in platform/posix/posix_folder_environment.cpp; tests fill the
// fields themselves.
#include <functional>
#include <optional>
#include <string>

namespace velumo::fs {

// Where the folders are, from the XDG environment and ~/.config/user-dirs.dirs.
struct FolderEnvironment {
  std::function<std::optional<std::string>(const std::string&)> env;  // environment variable
  std::function<std::optional<std::string>(const std::string&)> read_file;  // a whole text file
  std::string identifier;     // the application identifier (App* folders)
  std::string executable_dir; // folder of the running program (Resource)
  std::string temp_dir;

  // The real process environment.
  [[nodiscard]] static FolderEnvironment system(std::string identifier);
};

}  // namespace velumo::fs
