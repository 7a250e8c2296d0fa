/*
 * Builds a FolderEnvironment whose variable and file lookups run each time they are called, while
 * the identifier, executable folder and temporary folder are fixed here.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/folder_environment.h"

namespace velumo::fs {

FolderEnvironment FolderEnvironment::system(std::string identifier) {
  FolderEnvironment e;
  e.env = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
  e.read_file = [](const std::string& path) -> std::optional<std::string> {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  e.identifier = std::move(identifier);
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) e.executable_dir = exe.parent_path().string();
  // Success clears `ec`, so an earlier read_symlink failure, which only leaves executable_dir
  // unset, does not force the "/tmp" fallback.
  auto temp = std::filesystem::temp_directory_path(ec);
  e.temp_dir = ec ? "/tmp" : temp.string();
  return e;
}

}  // namespace velumo::fs
