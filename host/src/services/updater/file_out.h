#pragma once
// A file the updater writes (the installer, zip entries, the downloaded package), with the
// system's reason in every error: "failed to create <path>: <reason>",
// "failed to write <path>: <reason>" (e.g. "No space left on device"). The files are the
// program's own, reached through the file-system port (ports/file_system.h).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "core/result.h"
#include "ports/file_system.h"

namespace velumo::updater {

// "<what> <path>: <the system's text>".
[[nodiscard]] std::string file_error(const char* what, const std::filesystem::path& path, const std::error_code& error);

class FileOut {
 public:
  // Creates or truncates `path` (links are not followed).
  [[nodiscard]] static Result<FileOut> create(platform::FileSystem& files, const std::filesystem::path& path);
  FileOut(FileOut&& other) noexcept = default;
  FileOut& operator=(FileOut&&) = delete;
  ~FileOut() = default;  // closes without reporting; call close() to learn the outcome

  [[nodiscard]] Result<void> write(std::span<const std::uint8_t> bytes);
  [[nodiscard]] Result<void> close();
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  FileOut(std::filesystem::path path, std::unique_ptr<platform::FileHandle> file)
      : path_(std::move(path)), file_(std::move(file)) {}
  std::filesystem::path path_;
  std::unique_ptr<platform::FileHandle> file_;
};

// Creates the folder and any missing parents: "failed to create <path>: <reason>".
[[nodiscard]] Result<void> make_folders(const std::filesystem::path& path);

// Creates "<prefix>XXXXXX" under `parent` (six random characters from A-Z a-z 0-9),
// owner-only, failing rather than reusing an existing folder: "failed to create <path>:
// <reason>", or "failed to create a temporary folder for the update" after 16 names taken.
[[nodiscard]] Result<std::filesystem::path> make_private_folder(const std::filesystem::path& parent,
                                                                const std::string& prefix);

// Puts a copy of the file `from` at `to` (a hard link when the file system allows one, so
// a large package is not written twice): "failed to create/write <to>: <reason>",
// "failed to read <from>: <reason>".
[[nodiscard]] Result<void> place_copy(platform::FileSystem& files, const std::filesystem::path& from,
                                      const std::filesystem::path& to);

}  // namespace velumo::updater
