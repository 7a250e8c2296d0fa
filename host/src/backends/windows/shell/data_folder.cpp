/*
 * Builds the path of the data folder from the user's local application data folder and an
 * identifier, then makes it exist. The identifier is checked before anything is created, so it
 * cannot lead outside the base folder through a separator or "..". Creation tries the full path
 * first and climbs to the parents only when the system reports one missing.
 */
#include "backends/windows/shell/data_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {
namespace {

bool is_plain_folder_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:*?\"<>|") == std::string_view::npos;
}

}  // namespace

unsigned long create_folder_with_parents(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    // A file of the same name gives this error too, so only a directory counts as success.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_ALREADY_EXISTS;
  }
  if (error != ERROR_PATH_NOT_FOUND) return error;
  // The parent first, then this one again.
  const std::size_t separator = path.find_last_of(L"\\/");
  // Ends the recursion at a root. For "C:\a\b" with "a" missing, the separator is at 4 and "C:\a"
  // is made first; for "C:\a" it is at 2, after the colon, and the error is returned.
  if (separator == std::wstring::npos || separator == 0 || path[separator - 1] == L':') return error;
  if (const unsigned long parent = create_folder_with_parents(path.substr(0, separator)); parent != 0) return parent;
  if (CreateDirectoryW(path.c_str(), nullptr)) return 0;
  return GetLastError();
}

Result<std::wstring> make_data_folder(std::string_view identifier) {
  PWSTR known = nullptr;
  // KF_FLAG_CREATE: a fresh profile may not have made the folder yet.
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &known);
  std::wstring base = SUCCEEDED(found) && known ? known : L"";
  // Freed before the result is checked, so the failing path releases it too; null is allowed.
  CoTaskMemFree(known);
  if (FAILED(found)) return fail("cannot find the local application data folder: " + hresult_text(found));
  const std::wstring folder = base + L"\\" + wide(identifier);
  if (!is_plain_folder_name(identifier))
    return fail("cannot create the data folder " + narrow(folder) + ": the identifier is not a folder name");
  if (const unsigned long error = create_folder_with_parents(folder); error != 0)
    return fail("cannot create the data folder " + narrow(folder) + ": " + win32_error_text(error));
  return folder;
}

}  // namespace velumo::platform::win_shell
