#pragma once
// Extracting an update archive (zip, via libzip) into a folder.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "ports/file_system.h"

namespace velumo::updater {

// True when an entry name is a safe relative path: not empty, not absolute ("/", "\",
// a drive letter), no ".." component (with "/" or "\" as separators), no NUL.
[[nodiscard]] bool is_safe_entry_name(std::string_view name);

// Extracts every entry of the archive in `bytes` into `folder` (which must exist), the
// files written through `files`. All
// entry names are checked before anything is written. Errors: "invalid Zip archive: …",
// "unsupported Zip archive: …", "specified file not found in archive", and the file
// errors with the system's reason ("failed to create <path>: <reason>", "failed to write
// <path>: <reason>").
[[nodiscard]] Result<void> extract_zip(platform::FileSystem& files, std::span<const std::uint8_t> bytes,
                                      const std::filesystem::path& folder);

// The same for an archive in a file, read piece by piece (never whole in memory).
[[nodiscard]] Result<void> extract_zip_file(platform::FileSystem& files, const std::filesystem::path& archive,
                                           const std::filesystem::path& folder);

}  // namespace velumo::updater
