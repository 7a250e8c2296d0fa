#pragma once
// Port: the native file and message dialogs, modal on the main window. The GTK backend
// implements it in backends/linux/gtk/gtk_dialogs.cpp; a Win32 backend would use the common
// item dialog and the task dialog. Everything the dialogs show is decided by the dialog
// service; the backend only shows it and reports what the user did.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velumo::platform {

// One entry of a file dialog's type list.
struct FileType {
  std::string name;     // shown unchanged
  std::string pattern;  // "*.png", "*.jpg;*.jpeg"; "*.*" means every file
};

struct FileDialogRequest {
  enum class Mode { Save, Open };
  Mode mode = Mode::Save;
  std::optional<std::string> title;         // none: the backend's own caption for the mode
  std::optional<std::string> start_folder;  // skipped when the backend cannot use it
  std::optional<std::string> file_name;     // proposed name (save mode)
  std::vector<FileType> file_types;         // in order; the first one is selected
  // Appended (with a dot) to a name chosen without an extension, before the backend asks
  // about replacing an existing file.
  std::optional<std::string> default_extension;
  std::optional<bool> can_create_directories;
  bool multiple = false;   // open mode: several files may be chosen
  bool directory = false;  // open mode: choose folders instead of files
};

enum class MessageIcon { Information, Warning, Error };

// Button identifiers, as the task dialog numbers them.
inline constexpr int kButtonOk = 1;
inline constexpr int kButtonCancel = 2;
inline constexpr int kButtonYes = 6;
inline constexpr int kButtonNo = 7;
inline constexpr int kButtonCustomOk = 1000;
inline constexpr int kButtonCustomCancel = 1001;
inline constexpr int kButtonCustomYes = 1004;
inline constexpr int kButtonCustomNo = 1008;
// What show_message_dialog reports when the dialog could not be shown at all.
inline constexpr int kDialogFailed = -1;

struct MessageButton {
  int id = kButtonOk;
  std::optional<std::string> label;  // none: the system's own button for `id`
};

struct MessageDialogRequest {
  std::string caption;
  std::string message;
  MessageIcon icon = MessageIcon::Information;
  std::vector<MessageButton> buttons;  // in this order; the first is the default
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Shows a file dialog owned by the main window and calls `done` once, on the main
  // thread, with the chosen paths: empty when the user cancelled or the dialog failed.
  // Returns at once; callable from any thread.
  virtual void show_file_dialog(FileDialogRequest request, std::function<void(std::vector<std::string>)> done) = 0;

  // Shows a message dialog owned by the main window and calls `done` once, on the main
  // thread, with the identifier of the pressed button; Escape and the close box give
  // kButtonCancel, a dialog that cannot be shown kDialogFailed. Returns at once;
  // callable from any thread.
  virtual void show_message_dialog(MessageDialogRequest request, std::function<void(int)> done) = 0;
};

// `path` with ".<extension>" appended when its last component has no extension
// ("foto" → "foto.png"; "foto.jpg", "foto." and an empty extension leave it as it is).
[[nodiscard]] inline std::string with_default_extension(std::string path, std::string_view extension) {
  if (extension.empty()) return path;
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty() || name == "." || name == "..") return path;
  // A leading dot starts a hidden name, not an extension.
  if (name.find('.', 1) != std::string_view::npos) return path;
  path += '.';
  path += extension;
  return path;
}

}  // namespace velumo::platform
