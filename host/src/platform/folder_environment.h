#pragma once
// Port: what the host reads from the system to find the well-known folders — snapshots of
// the process environment (variables, ~/.config/user-dirs.dirs, the program's own path),
// taken once when the backend makes its ports (platform/ports.h) and then read from any
// thread. The POSIX backend fills them in platform/posix/posix_folder_environment.cpp;
// tests fill the fields themselves.
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace velumo::platform {

// The file service's base folders: from the XDG environment and ~/.config/user-dirs.dirs.
struct FolderEnvironment {
  std::function<std::optional<std::string>(const std::string&)> env;  // environment variable
  std::function<std::optional<std::string>(const std::string&)> read_file;  // a whole text file
  std::string identifier;     // the application identifier (App* folders)
  std::string executable_dir; // folder of the running program (Resource)
  std::string temp_dir;
};

// The path operations' folders (services/paths/folders.h).
struct XdgEnvironment {
  std::map<std::string, std::string, std::less<>> variables;
  // A whole text file, or nullopt when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  // Whether a folder exists at the path.
  std::function<bool(const std::string& path)> is_directory;
  std::string executable;  // full path of the running program; empty when unknown
  std::string identifier;  // the application identifier
};

}  // namespace velumo::platform
