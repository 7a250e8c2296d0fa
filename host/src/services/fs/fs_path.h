#pragma once
// Turning the page's path texts into file-system paths: percent-decoding, UTF-8, file
// URLs, the refusal of "..", and the base folders a path may be taken relative to.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/utf8.h"
#include "ports/folder_environment.h"

namespace velumo::fs {

// The snapshot the base folders are resolved from (a port: the backend takes it).
using platform::FolderEnvironment;

inline constexpr std::string_view kUnsafePath =
    "Unsafe PathBuf: cannot traverse directory, rewrite the path without the use of `../`";

// %XX with two hex digits becomes that byte; anything else is kept as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);

// A path text as the page gives it: a URL (a scheme of two or more characters) must be a
// local file URL ("URL is not a valid path" otherwise, and for a file URL whose segment
// holds an encoded "/"); a path with a ".." component is refused with kUnsafePath.
// Answers the file-system path.
[[nodiscard]] Result<std::string> to_file_path(std::string_view text);

// The well-known folders a page may name by code, in the bridge's numbering. Each is a row
// of the one folder table (services/paths/folders.h), under the name in its comment there.
enum class BaseDir : int {
  Audio = 1, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video, Resource, Temp,
  AppConfig, AppData, AppLocalData, AppCache, AppLog, Desktop, Executable, Font, Home, Runtime, Template,
};

// A known code, or nullopt.
[[nodiscard]] std::optional<BaseDir> base_dir_from_code(std::int64_t code);

// The folder behind `dir`, as paths::resolve_directory answers for its name (Audio →
// "audio", LocalData → "localData", AppLog → "appLog", …); fails with "the <name> folder is
// not available on this system" when the system has none.
[[nodiscard]] Result<std::string> resolve_base_dir(BaseDir dir, const platform::FolderEnvironment& environment);

// `path` taken relative to the base folder (an absolute path stays as it is).
[[nodiscard]] std::string join_base(const std::string& base, const std::string& path);

}  // namespace velumo::fs
