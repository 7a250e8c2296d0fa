#pragma once
// File fixtures: a temporary folder, whole-file reads, zip archives made in memory.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velumo::test {

std::vector<std::uint8_t> bytes_of(const std::string& text);
// The whole content of a file ("" when it cannot be read).
std::string read_file(const std::filesystem::path& p);

// A zip archive in memory: (name, content) entries, stored in this order.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);

// A fresh folder under the system temporary folder, removed at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace velumo::test
