#pragma once
// The path operations as bridge calls: each reads its arguments with the bridge's readers
// (their texts: "command X missing required key Y", "invalid args `Y` for command `X`:
// …") and answers the JSON value the page receives. A handler only forwards the result to
// its responder. Any thread (nothing here blocks but the small user-dirs.dirs read).
//
//   joinPath        {paths: string[]}          → string
//   normalizePath   {path: string}             → string
//   basename        {path: string, ext?: string} → string
//   dirname         {path: string}             → string
//   extname         {path: string}             → string
//   isAbsolute      {path: string}             → boolean
//   resolveDirectory {directory: name}         → string
//   resolvePath     {directory: name, path: string} → string
//
// The operations' own failures are listed in posix_path.h and folders.h. A folder name
// that is not known fails like the bridge's decoder: "invalid args `directory` for command
// `X`: unknown variant `foo`, expected one of `home`, `desktop`, …".
#include <nlohmann/json.hpp>

#include "bridge/invoke.h"
#include "core/result.h"
#include "services/paths/folders.h"

namespace velumo::paths {

[[nodiscard]] Result<nlohmann::json> join_path_call(const bridge::InvokeRequest& call);
[[nodiscard]] Result<nlohmann::json> normalize_path_call(const bridge::InvokeRequest& call);
[[nodiscard]] Result<nlohmann::json> basename_call(const bridge::InvokeRequest& call);
[[nodiscard]] Result<nlohmann::json> dirname_call(const bridge::InvokeRequest& call);
[[nodiscard]] Result<nlohmann::json> extname_call(const bridge::InvokeRequest& call);
[[nodiscard]] Result<nlohmann::json> is_absolute_call(const bridge::InvokeRequest& call);
[[nodiscard]] Result<nlohmann::json> resolve_directory_call(const bridge::InvokeRequest& call,
                                                            const platform::FolderEnvironment& environment);
[[nodiscard]] Result<nlohmann::json> resolve_path_call(const bridge::InvokeRequest& call,
                                                       const platform::FolderEnvironment& environment);

}  // namespace velumo::paths
