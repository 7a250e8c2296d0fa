#pragma once
// The standard folders a page may name, resolved the XDG way from a snapshot of the
// process environment (FolderEnvironment), so that the rules are tested with a scratch
// home. Any thread; reads files only through the environment's reader.
//
// Names and where they come from (~ is $HOME, which must be absolute):
//   home                                         $HOME
//   desktop document download picture audio      XDG_DESKTOP_DIR, XDG_DOCUMENTS_DIR, …
//   video template public                        from $XDG_CONFIG_HOME/user-dirs.dirs;
//                                                desktop alone falls back to ~/Desktop
//   config                                       $XDG_CONFIG_HOME or ~/.config
//   data, localData                              $XDG_DATA_HOME or ~/.local/share
//   cache                                        $XDG_CACHE_HOME or ~/.cache
//   runtime                                      $XDG_RUNTIME_DIR, no default
//   temp                                         $TMPDIR or /tmp
//   appConfig appData appLocalData appCache      <config|data|data|cache>/<identifier>
//   appLog                                       <$XDG_STATE_HOME or ~/.local/state>/<identifier>
//                                                (the XDG folder meant for logs)
//   executable, resource                         the folder of the running program: every
//                                                resource is built into it, so a dev build
//                                                and an installed one answer the same way
// An XDG_* value that is not absolute is ignored (the XDG rule), and so is an empty one.
// user-dirs.dirs is read strictly: only lines `XDG_<NAME>_DIR="<value>"` with a value of
// "$HOME", "$HOME/…" or "/…" count (a later line wins, like the shell that reads it); a
// value that is $HOME itself means the folder is switched off.
//
// Errors:
//   "the <name> folder is not available on this system"  no such folder is configured
//       (no HOME, no XDG_RUNTIME_DIR, a user folder missing from user-dirs.dirs or
//       switched off, the program's path unknown), or a user folder (desktop … public)
//       that is configured but not present on disk: those folders belong to the user, and
//       pointing a page at a folder the user removed would have it made again.
//   The folders of the program and the XDG base folders are answered whether they exist
//   yet or not: whoever writes there first creates them.
//   resolve_path adds "path is empty", "path contains a NUL character",
//   "path `X` is absolute; expected a path inside the <name> folder" and
//   "path `X` leaves the <name> folder".
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/folder_environment.h"

namespace velumo::paths {

// The snapshot the folders are resolved from (a port: the backend takes it).
using FolderEnvironment = platform::XdgEnvironment;

// Every name resolve_directory knows, in the order of the table above.
[[nodiscard]] std::span<const std::string_view> directory_names();

// The folder behind `name`; an unknown name fails with "unknown folder name `X`".
[[nodiscard]] Result<std::string> resolve_directory(std::string_view name, const FolderEnvironment& environment);

// `path`, relative, normalised under the folder behind `name`: "a/./b" under home →
// "$HOME/a/b"; "." is the folder itself. ".." may be used as long as the result stays
// inside the folder ("a/../b" is fine, "a/../.." is not).
[[nodiscard]] Result<std::string> resolve_path(std::string_view name, std::string_view path,
                                               const FolderEnvironment& environment);

}  // namespace velumo::paths
