/*
 * Loads the loader DLL on first use and hands out its two entry points, one of which also serves
 * here to ask for the runtime's version.
 */
#include "backends/windows/shell/webview2_loader.h"

#include "backends/windows/shell/com_handler.h"
#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {

Result<WebView2Loader> load_webview2_loader() {
  // The initialiser runs on the first call and its result is kept either way: after a failure,
  // later calls get the same error without another try. The module is not freed, because the
  // function pointers are valid only while it stays loaded.
  static const Result<WebView2Loader> loaded = []() -> Result<WebView2Loader> {
    HMODULE module = LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return fail("cannot load WebView2Loader.dll: " + win32_error_text(GetLastError()));
    WebView2Loader loader;
    loader.create_environment = reinterpret_cast<decltype(loader.create_environment)>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
    loader.browser_version = reinterpret_cast<decltype(loader.browser_version)>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
    // Both functions are required, so a caller that got a loader can use either without a null
    // check.
    if (!loader.create_environment) return fail("WebView2Loader.dll lacks CreateCoreWebView2EnvironmentWithOptions");
    if (!loader.browser_version) return fail("WebView2Loader.dll lacks GetAvailableCoreWebView2BrowserVersionString");
    return loader;
  }();
  return loaded;
}

std::string webview2_shell_version() {
  auto loader = load_webview2_loader();
  if (!loader) return "WebView2 (not installed)";
  CoString version;
  // The null folder asks for the installed runtime; a failed call and an empty version both count
  // as not installed.
  if (FAILED(loader->browser_version(nullptr, version.out())) || version.view().empty())
    return "WebView2 (not installed)";
  return "WebView2 " + version.utf8();
}

}  // namespace velumo::platform::win_shell
