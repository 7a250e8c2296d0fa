/*
 * Turns a file dialog request into wide-string settings, then shows a common item dialog with them
 * and returns the chosen paths as UTF-8. item_dialog_setup does the conversion without touching
 * COM. show_item_dialog enters an apartment, creates the save or open dialog, applies the settings
 * with set_up, blocks in Show and reads the result with chosen_paths. A failure before or during
 * Show gives the same empty list as a cancel.
 */
#include "backends/windows/shell/item_dialog.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "backends/windows/shell/com_handler.h"
#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {
namespace {

constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";

std::wstring windows_separators(std::wstring path) {
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// COM for the dialog's own thread, for as long as it is open.
class DialogApartment {
 public:
  DialogApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~DialogApartment() {
    // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize; a failed one
    // must not be balanced, or it would undo somebody else's initialisation.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  DialogApartment(const DialogApartment&) = delete;
  DialogApartment& operator=(const DialogApartment&) = delete;
  [[nodiscard]] bool ready() const { return SUCCEEDED(result_); }

 private:
  HRESULT result_;
};

std::optional<std::string> item_path(IShellItem* item) {
  CoString path;
  // An item with no file system path, such as a virtual shell folder, gives nullopt, and
  // chosen_paths leaves it out.
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.out())) || path.view().empty()) return std::nullopt;
  return without_long_path_prefix(path.utf8());
}

// Everything but showing it; false when a step fails (the dialog is then let go).
bool set_up(IFileDialog* dialog, const ItemDialogSetup& setup) {
  if (setup.default_extension && FAILED(dialog->SetDefaultExtension(setup.default_extension->c_str()))) return false;
  if (!setup.types.empty()) {
    std::vector<COMDLG_FILTERSPEC> types;
    // The specs only point into the strings of setup, which must stay alive and unchanged until
    // SetFileTypes returns.
    for (const ItemDialogType& type : setup.types) types.push_back({type.name.c_str(), type.pattern.c_str()});
    if (FAILED(dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data()))) return false;
  }
  if (setup.start_folder) {
    ComPtr<IShellItem> folder;
    // A start folder that cannot be parsed, for example one since deleted, is passed over and the
    // dialog opens elsewhere; a parsed folder that SetFolder refuses fails the whole setup.
    if (SUCCEEDED(
            SHCreateItemFromParsingName(setup.start_folder->c_str(), nullptr, IID_PPV_ARGS(folder.GetAddressOf()))) &&
        FAILED(dialog->SetFolder(folder.Get())))
      return false;
  }
  if (setup.file_name && FAILED(dialog->SetFileName(setup.file_name->c_str()))) return false;
  if (setup.title && FAILED(dialog->SetTitle(setup.title->c_str()))) return false;
  if (!setup.save && (setup.multiple || setup.folders)) {
    FILEOPENDIALOGOPTIONS options = 0;
    // The current options are read first, so that the dialog's default flags stay set when these
    // are added.
    if (FAILED(dialog->GetOptions(&options))) return false;
    if (setup.multiple) options |= FOS_ALLOWMULTISELECT;
    if (setup.folders) options |= FOS_PICKFOLDERS;
    if (FAILED(dialog->SetOptions(options))) return false;
  }
  return true;
}

std::vector<std::string> chosen_paths(IFileDialog* dialog, bool save) {
  std::vector<std::string> paths;
  if (save) {
    ComPtr<IShellItem> item;
    if (SUCCEEDED(dialog->GetResult(item.GetAddressOf())))
      if (auto path = item_path(item.Get())) paths.push_back(std::move(*path));
    return paths;
  }
  // Several results are available only through IFileOpenDialog, so the base interface is queried
  // for it; a single selection comes back as an array of one.
  ComPtr<IFileOpenDialog> open;
  ComPtr<IShellItemArray> items;
  if (FAILED(dialog->QueryInterface(IID_PPV_ARGS(open.GetAddressOf()))) ||
      FAILED(open->GetResults(items.GetAddressOf())))
    return paths;
  // Stays 0 if GetCount fails, so the loop does not run.
  DWORD count = 0;
  items->GetCount(&count);
  for (DWORD at = 0; at < count; ++at) {
    ComPtr<IShellItem> item;
    if (SUCCEEDED(items->GetItemAt(at, item.GetAddressOf())))
      if (auto path = item_path(item.Get())) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace

ItemDialogSetup item_dialog_setup(const FileDialogRequest& request) {
  ItemDialogSetup setup;
  setup.save = request.mode == FileDialogRequest::Mode::Save;
  if (request.title) setup.title = wide(*request.title);
  if (request.start_folder) {
    // Separators are converted before the prefix is looked for, so "//?/C:/x" becomes "\\?\C:\x"
    // and then "C:\x".
    std::wstring folder = windows_separators(wide(*request.start_folder));
    if (folder.starts_with(kLongPathPrefix)) folder.erase(0, kLongPathPrefix.size());
    setup.start_folder = std::move(folder);
  }
  if (request.file_name) setup.file_name = wide(*request.file_name);
  for (const FileType& type : request.file_types) setup.types.push_back({wide(type.name), wide(type.pattern)});
  if (request.default_extension) setup.default_extension = wide(*request.default_extension);
  setup.multiple = request.multiple;
  setup.folders = request.directory;
  return setup;
}

std::string without_long_path_prefix(std::string path) {
  constexpr std::string_view prefix = "\\\\?\\";
  if (!path.starts_with(prefix)) return path;
  const std::string_view rest = std::string_view(path).substr(prefix.size());
  // Only a letter, colon and backslash count as a drive path. "\\?\UNC\server\share" fails this
  // test and keeps its prefix, since "UNC\server\share" alone would be a relative path.
  const bool drive = rest.size() >= 3 && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) &&
                     rest[1] == ':' && rest[2] == '\\';
  // The length is measured in UTF-16 units because MAX_PATH (260) counts those and includes the
  // terminating null: 259 units lose the prefix, 260 keep it.
  if (!drive || wide(rest).size() >= MAX_PATH) return path;
  return std::string(rest);
}

std::vector<std::string> show_item_dialog(const ItemDialogSetup& setup, HWND owner) {
  // Declared before the dialog so that it is destroyed after it: COM must still be initialised
  // when the dialog is released.
  DialogApartment apartment;
  if (!apartment.ready()) return {};
  ComPtr<IFileDialog> dialog;
  const CLSID& type = setup.save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog;
  if (FAILED(CoCreateInstance(type, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.GetAddressOf())))) return {};
  if (!set_up(dialog.Get(), setup)) return {};
  // Cancelled (HRESULT_FROM_WIN32(ERROR_CANCELLED)), closed or failed alike: nothing chosen.
  if (FAILED(dialog->Show(owner))) return {};
  return chosen_paths(dialog.Get(), setup.save);
}

}  // namespace velumo::platform::win_shell
