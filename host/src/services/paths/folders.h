#pragma once
// The well-known folders, by name: the one table behind both the path operations
// (resolveDirectory, resolvePath) and the file operations' base folders (services/fs/
// fs_path.h maps the bridge's baseDir codes onto these names). Resolved the XDG way from
// the snapshot of the process environment (ports/folder_environment.h), so the rules
// are tested with a scratch home. Any thread; reads user-dirs.dirs and tests folders on
// disk only through the snapshot's readers, and only when a user folder is asked for.
//
// Names and their folders (~ is $HOME, which must be absolute):
//   home                                         $HOME
//   desktop document download picture audio      XDG_DESKTOP_DIR, XDG_DOCUMENTS_DIR, …
//   video template public                        from $XDG_CONFIG_HOME/user-dirs.dirs
//                                                (services/paths/user_dirs.h); desktop
//                                                alone falls back to ~/Desktop
//   config                                       $XDG_CONFIG_HOME or ~/.config
//   data, localData                              $XDG_DATA_HOME or ~/.local/share
//   cache                                        $XDG_CACHE_HOME or ~/.cache
//   runtime                                      $XDG_RUNTIME_DIR, no default
//   temp                                         $TMPDIR or /tmp
//   appConfig appData appLocalData appCache      <config|data|data|cache>/<identifier>
//   appLog                                       <$XDG_STATE_HOME or ~/.local/state>/<identifier>/logs
//                                                (logs are state: kept across runs, not
//                                                worth backing up like data)
//   executable                                   $XDG_BIN_HOME or ~/.local/bin, the user's
//                                                own programs (where XDG puts them), not
//                                                the folder of this program
//   resource                                     the folder of the running program: every
//                                                resource is built into it, so a dev build
//                                                and an installed one answer the same way
//   font (file operations only)                  <data>/fonts
// An XDG_* value (and HOME, TMPDIR) that is not absolute is ignored (the XDG rule), and so
// is an empty one. Every folder is answered normalised (no trailing "/").
//
// Errors:
//   "the <name> folder is not available on this system"  no such folder is configured
//       (no HOME, no XDG_RUNTIME_DIR, no identifier, a user folder missing from
//       user-dirs.dirs or switched off by naming $HOME itself, the program's path
//       unknown), or a user folder (desktop … public) that is configured but not present
//       on disk: those folders belong to the user, and pointing a page at a folder the
//       user removed would have it made again.
//   The folders of the program and the XDG base folders are answered whether they exist
//   yet or not: whoever writes there first creates them.
//   resolve_path adds "path is empty", "path contains a NUL character",
//   "path `X` is absolute; expected a path inside the <name> folder" and
//   "path `X` leaves the <name> folder".
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "ports/folder_environment.h"

namespace velumo::paths {

// The names the path operations offer, in the order of the table above (font is not one).
[[nodiscard]] std::span<const std::string_view> directory_names();

// The folder behind `name` (any row of the table, font included); an unknown name fails
// with "unknown folder name `X`".
[[nodiscard]] Result<std::string> resolve_directory(std::string_view name,
                                                    const platform::FolderEnvironment& environment);

// `path`, relative, normalised under the folder behind `name`: "a/./b" under home →
// "$HOME/a/b"; "." is the folder itself. ".." may be used as long as the result stays
// inside the folder ("a/../b" is fine, "a/../.." is not).
[[nodiscard]] Result<std::string> resolve_path(std::string_view name, std::string_view path,
                                               const platform::FolderEnvironment& environment);

}  // namespace velumo::paths
