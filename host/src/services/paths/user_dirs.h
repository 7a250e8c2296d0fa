#pragma once
// Reading ~/.config/user-dirs.dirs, the file in which xdg-user-dirs names the user's own
// folders (desktop, pictures, music, …). The file is shell syntax, read here strictly, the
// way xdg-user-dirs writes it: one `XDG_<NAME>_DIR="<value>"` per line, nothing before the
// key or after the closing quote; the value is "$HOME", "$HOME/…" or "/…", with the shell's
// escapes inside double quotes undone (\" \\ \$ \`). Any other line — a comment, an
// unquoted or relative value, "$HOMEx", a "$" or "`" the shell would expand (an escaped
// "\$HOME" is such a literal, so it is relative) — names no folder. Pure text; any thread.
#include <optional>
#include <string>
#include <string_view>

namespace velumo::paths {

// The folder one line gives for `name` (DESKTOP, PICTURES, …) with "$HOME" replaced by
// `home`, not normalised: `XDG_MUSIC_DIR="$HOME/Hudba"` → "<home>/Hudba". nullopt when the
// line is about another name or not of the form above.
[[nodiscard]] std::optional<std::string> user_dirs_line(std::string_view line, std::string_view name,
                                                        std::string_view home);

// The folder the whole file gives for `name`: the last line for it that is of the form wins,
// as in the shell that reads the file. nullopt when no line gives one.
[[nodiscard]] std::optional<std::string> user_dirs_folder(std::string_view text, std::string_view name,
                                                          std::string_view home);

}  // namespace velumo::paths
