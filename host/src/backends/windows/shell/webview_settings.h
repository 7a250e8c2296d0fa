#pragma once
// The web view's built-in features, set once on its settings object right after creation:
// status bar off, default context menu on, browser accelerator keys on (F5 and Ctrl+R reload,
// Ctrl+F finds, Ctrl+P prints), zoom control off (Ctrl with +, − or the wheel), pinch zoom
// off, swipe navigation off, developer tools off (F12 and Ctrl+Shift+I do nothing), script
// on, general autofill on, non-client region support on; and web messages on, which the
// bridge travels by. Each through the settings interface that has it (ICoreWebView2Settings
// to ICoreWebView2Settings9). Main thread.
#include <webview2_mingw.h>

#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace velumo::platform::win_shell {

struct WebViewFeature {
  const char* name;  // for error texts: "developer tools"
  bool on;
  // Sets it through the interface that has it; E_NOINTERFACE when the runtime's settings
  // object is older than that interface.
  HRESULT (*apply)(ICoreWebView2Settings* settings, BOOL on);
};

// Every feature the web view sets, in the order set.
[[nodiscard]] std::span<const WebViewFeature> web_view_features();

// Sets every feature. One the runtime's settings object does not know (a runtime older than
// the SDK) is skipped and named in the answer; any other failure fails with
// "cannot set <name>: <system's text>".
[[nodiscard]] Result<std::vector<std::string>> apply_web_view_features(ICoreWebView2Settings* settings);

}  // namespace velumo::platform::win_shell
