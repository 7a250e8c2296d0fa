/*
 * Builds a FolderEnvironment by copying the process's variables and program path at once, while
 * its two callbacks go to the disk each time they are called.
 */
#include "backends/linux/posix/posix_folder_environment.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

extern char** environ;

namespace velumo::platform {

FolderEnvironment posix_folder_environment(std::string identifier) {
  FolderEnvironment e;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    const auto equals = text.find('=');
    // Entries without "=" are skipped; the first "=" splits, so "A=b=c" gives "A" and "b=c".
    if (equals == std::string_view::npos) continue;
    e.variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  e.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
  };
  e.is_directory = [](const std::string& path) {
    std::error_code ec;
    // The error_code overload answers false for a missing path instead of throwing.
    return std::filesystem::is_directory(path, ec);
  };
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) e.executable = exe.string();
  e.identifier = std::move(identifier);
  return e;
}

}  // namespace velumo::platform
