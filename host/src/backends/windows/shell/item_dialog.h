#pragma once
// The file dialogs as the common item dialogs (IFileSaveDialog, IFileOpenDialog): what they are
// given for a request (pure, any thread), and showing one (on the thread that calls, which it
// blocks, in a single-threaded apartment of its own).
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/dialogs.h"

namespace velumo::platform::win_shell {

struct ItemDialogType {
  std::wstring name;
  std::wstring pattern;
};

struct ItemDialogSetup {
  bool save = true;
  std::optional<std::wstring> title;         // none: the system's own caption
  std::optional<std::wstring> start_folder;  // Windows separators, without a "\\?\" prefix
  std::optional<std::wstring> file_name;
  std::vector<ItemDialogType> types;              // in order; the first is selected
  std::optional<std::wstring> default_extension;  // without the dot
  bool multiple = false;                          // open: several files
  bool folders = false;                           // open: folders instead of files
};

[[nodiscard]] ItemDialogSetup item_dialog_setup(const FileDialogRequest& request);

// A path without its "\\?\" prefix when it stays valid without it (a drive path shorter than
// MAX_PATH); any other path unchanged.
[[nodiscard]] std::string without_long_path_prefix(std::string path);

// Shows the dialog owned by `owner` (none: null) and waits for it: the chosen paths (UTF-8),
// empty when the user cancelled or the dialog could not be made, set up or shown. A start
// folder the shell cannot parse is skipped. Initialises COM for the calling thread (STA,
// OLE1 DDE off) and undoes it; the thread must not be the main thread.
[[nodiscard]] std::vector<std::string> show_item_dialog(const ItemDialogSetup& setup, HWND owner);

}  // namespace velumo::platform::win_shell
