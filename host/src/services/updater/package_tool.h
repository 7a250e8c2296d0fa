#pragma once
// Installing a Debian package through the system's package tool: the command line (with
// or without elevation) and the text a failed run is reported with.
#include <filesystem>
#include <string>
#include <vector>

#include "ports/process_launcher.h"

namespace velumo::updater {

inline constexpr const char* kAptGet = "/usr/bin/apt-get";
inline constexpr const char* kPkexec = "/usr/bin/pkexec";

// apt-get install -y <absolute path of the .deb>, and through pkexec (the desktop's
// polkit prompt for the administrator's password) when the program is not run as root.
// apt-get rather than dpkg -i: one step that also installs whatever a new version has come
// to depend on from the system's configured sources, and leaves nothing half-configured
// when a dependency cannot be had. The path must be absolute: apt-get takes an argument
// with a "/" for a file, and pkexec runs with another working folder.
[[nodiscard]] std::vector<std::string> package_install_command(const std::filesystem::path& deb, bool administrator);

// Whether the run succeeded (exit status 0, no signal).
[[nodiscard]] bool package_tool_succeeded(const platform::ToolOutcome& outcome);

// The error text of a failed run, ending with the last (at most 5) non-empty lines of the
// tool's error output after ": " when there are any:
//   "apt-get install failed with exit status <n>"
//   "apt-get install was ended by signal <n>"
//   "the administrator's authorisation was not given (pkexec exit status 126|127)"
// pkexec answers 126 when its prompt was dismissed and 127 when authorisation failed.
[[nodiscard]] std::string package_tool_failure(const std::vector<std::string>& command,
                                               const platform::ToolOutcome& outcome);

}  // namespace velumo::updater
