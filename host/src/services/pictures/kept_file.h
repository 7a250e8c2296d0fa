#pragma once
// Whole files of the picture library, in portable C++ only (std::filesystem and file
// streams): the same code serves every backend. Errors carry the system's reason:
//   "failed to create <folder>: <reason>"
//   "failed to write <file>: <reason>"      (e.g. "No space left on device")
//   "failed to read <file>: <reason>"
//   "failed to remove <file>: <reason>"
// Any thread; nothing here locks.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velumo::pictures {

// "<what> <path>: <reason>"; `error` is an errno value (0: the stream gave no reason,
// "input/output error" is said).
[[nodiscard]] std::string kept_file_error(std::string_view what, const std::filesystem::path& path, int error);

// What a temporary file is named while it is written: "." + the target's name + ".part",
// beside the target. A name of this shape left in the folder is a write that was cut short.
[[nodiscard]] std::filesystem::path part_path_of(const std::filesystem::path& target);

// Writes `bytes` to a temporary file beside `target` and renames it over `target`: the
// target is either its old content or the whole new one, never a part, whatever stops the
// write (a full disk, the program ending). On failure the temporary file is removed.
[[nodiscard]] Result<void> write_whole_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The whole file, refused past `max_bytes` ("failed to read <file>: larger than N bytes").
[[nodiscard]] Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                                std::uint64_t max_bytes);

// Removes the file; a file that is not there is removed already.
[[nodiscard]] Result<void> remove_file(const std::filesystem::path& path);

}  // namespace velumo::pictures
