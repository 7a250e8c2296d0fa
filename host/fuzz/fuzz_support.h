#pragma once
// Helpers shared by the fuzz targets: a property check that stops the run with a message
// (libFuzzer then saves the input), byte/text views of the input, and a scratch folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace velumo::fuzz {

[[noreturn]] inline void property_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Splits at the first `separator`: {before, after}; `after` is empty when there is none.
inline std::pair<std::string_view, std::string_view> split_once(std::string_view text, char separator) {
  const auto at = text.find(separator);
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

// Makes a new folder "<prefix>-XXXXXX" under the temporary directory (TMPDIR), for the
// targets that write files; stops the run when it cannot be made.
inline std::filesystem::path make_scratch_folder(std::string_view prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  return tmpl;
}

}  // namespace velumo::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::velumo::fuzz::property_failed(#condition, __FILE__, __LINE__))
