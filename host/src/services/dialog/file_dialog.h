#pragma once
// Reading the file-dialog requests of the page and turning them into what the platform
// dialog shows: the default path split into start folder and proposed name, filters into
// file types, the default extension. Pure logic; the dialog itself is platform::Dialogs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invoke.h"
#include "core/result.h"
#include "ports/dialogs.h"

namespace velumo::dialog {

struct Filter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

// The "options" record of showSaveDialog and showOpenDialog; every field optional.
struct FileDialogOptions {
  std::optional<std::string> title;
  std::vector<Filter> filters;
  std::optional<std::string> default_path;
  std::optional<bool> can_create_directories;
  bool multiple = false;   // open only
  bool directory = false;  // open only
};

// Reads the call's "options" member. Errors are the bridge's argument texts
// ("command X missing required key options", "invalid args `options` for command `X`: …").
[[nodiscard]] Result<FileDialogOptions> read_file_dialog_options(const bridge::InvokeRequest& call);

struct DefaultPathSplit {
  std::optional<std::string> start_folder;
  std::optional<std::string> file_name;
  friend bool operator==(const DefaultPathSplit&, const DefaultPathSplit&) = default;
};

// "/" and "\" both separate components; empty and "." components are dropped (a leading
// "." is kept). A path naming an existing folder becomes the start folder; otherwise the
// last component is the proposed name and its parent, when it has a component, the start
// folder; a path without a last name component (the root, "..") is all start folder.
// Existence is tested on the path as written (relative: against the current directory).
[[nodiscard]] DefaultPathSplit split_default_path(std::string_view path);

// One file type per filter: its name unchanged, "*.<ext>" per extension joined by ";".
// No filters: the one type "All Files" "*.*".
[[nodiscard]] std::vector<platform::FileType> file_types(const std::vector<Filter>& filters);

// The first filter's first extension, when there is one.
[[nodiscard]] std::optional<std::string> default_extension(const std::vector<Filter>& filters);

// The platform request for a save dialog (or, with Mode::Open, an open dialog).
[[nodiscard]] platform::FileDialogRequest file_dialog_request(const FileDialogOptions& options,
                                                              platform::FileDialogRequest::Mode mode);

}  // namespace velumo::dialog
