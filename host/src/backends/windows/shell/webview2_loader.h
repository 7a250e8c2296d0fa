#pragma once
// Microsoft's WebView2 loader (WebView2Loader.dll beside the program), loaded at run time
// rather than imported: a program whose loader is missing then still starts and tells the
// user so, instead of the system's own refusal to start. It is loaded from the program's
// folder and the system folder only, never from the current folder or PATH. Main thread.
#include <webview2_mingw.h>

#include <string>

#include "core/result.h"

namespace velumo::platform::win_shell {

struct WebView2Loader {
  decltype(&CreateCoreWebView2EnvironmentWithOptions) create_environment = nullptr;
  decltype(&GetAvailableCoreWebView2BrowserVersionString) browser_version = nullptr;
};

// The loader's two functions. Fails with "cannot load WebView2Loader.dll: <system's text>"
// or "WebView2Loader.dll lacks <function>". Loaded once; later calls answer the same.
[[nodiscard]] Result<WebView2Loader> load_webview2_loader();

// The installed runtime's version ("WebView2 120.0.2210.91"), or "WebView2 (not installed)".
[[nodiscard]] std::string webview2_shell_version();

}  // namespace velumo::platform::win_shell
