#pragma once
// The web view's persistent data folder: FOLDERID_LocalAppData\<identifier>. WebView2 keeps
// its whole profile (web storage, cache, cookies) in "EBWebView" inside it. Main thread,
// before the web view exists.
#include <string>
#include <string_view>

#include "core/result.h"

namespace velumo::platform::win_shell {

// The folder for `identifier`, created with any missing parents when it does not exist.
// Fails with "cannot find the local application data folder: <system's text>", or "cannot
// create the data folder <path>: <system's text>" (an identifier that is no plain folder
// name, empty or with a separator or "..", is refused the same way before anything is made).
[[nodiscard]] Result<std::wstring> make_data_folder(std::string_view identifier);

// Creates `path` and any missing parents; an existing folder is fine. The Win32 error, or 0.
[[nodiscard]] unsigned long create_folder_with_parents(const std::wstring& path);

}  // namespace velumo::platform::win_shell
