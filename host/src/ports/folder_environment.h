#pragma once
// Port: what the folder model (services/paths/folders.h) reads from the system to find the
// well-known folders — one snapshot, used by the file operations' base folders and the path
// operations alike. The backend takes it once when it makes its ports (ports/ports.h): the variables are copied
// then and nothing is read from disk until a folder is asked for; the readers may then be
// called from any thread. The POSIX backend makes it (posix/posix_folder_environment.h), the
// Windows one (windows/system/windows_folder_environment.h) with its known folders; tests
// set the fields themselves.
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace velumo::platform {

struct FolderEnvironment {
  // The process environment (HOME, XDG_*, TMPDIR).
  std::map<std::string, std::string, std::less<>> variables;
  // A whole text file (user-dirs.dirs), or nullopt when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  // Whether a folder exists at the path.
  std::function<bool(const std::string& path)> is_directory;
  std::string executable;  // full path of the running program; empty when unknown
  std::string identifier;  // the application identifier (the app* folders)
  // Windows: the system's known folders by their FOLDERID name without the prefix
  // ("LocalAppData", "RoamingAppData", "Profile", "Desktop", "Documents", …) and "Temp" (the
  // temporary folder), UTF-8 with backslashes, as the system names them (redirected
  // folders included), whether they exist or not; a folder the system cannot name is
  // absent. Empty on other systems.
  std::map<std::string, std::string, std::less<>> known_folders;
};

}  // namespace velumo::platform
