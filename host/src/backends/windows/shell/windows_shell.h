#pragma once
// The Win32 + WebView2 window shell: what the rest of the Windows backend uses of it.
// Internal to the backend; the host reaches it through platform::Ports (ports/ports.h).
#include <windows.h>

#include <functional>
#include <string>

#include "core/result.h"
#include "ports/shell.h"

namespace velumo::platform {

// One Win32 window and its WebView2 web view (windows_shell.cpp): creates them and runs the
// event loop (Shell's contract, ports/shell.h). Before anything else it claims the one
// instance (a second start raises the first one's window and answers 0), then makes the data
// folder. Without a WebView2 runtime, or when the web view cannot be set up, it tells the
// user in a message box (start_problem.h) and fails with the error:
//   "the WebView2 runtime is not installed: <system's text>"
//   "cannot create the web view environment: <system's text>"
//   "cannot create the web view: <system's text>"
//   "cannot load WebView2Loader.dll: <system's text>", and those of data_folder.h and
//   main_window.h.
// Main thread: the thread that calls it becomes the main thread of post_to_main.
[[nodiscard]] Result<int> run_windows_shell(ShellSettings settings, std::function<void(Shell&)> on_ready);

// The main window while the shell runs (the owner of native dialogs), else null. Main thread.
[[nodiscard]] HWND main_window_handle();

// The page's origins in WebView2 for ShellPorts::page: "http://velumo.localhost", raw-body
// calls under its "/ipc/", the system "windows". They follow the words the shell settings
// name (app_scheme "velumo", ipc_scheme "ipc": app/run_window.cpp) as run_windows_shell does.
[[nodiscard]] PageOrigins webview2_page_origins();

// The installed WebView2 runtime: "WebView2 <version>", or "WebView2 (not installed)".
[[nodiscard]] std::string webview2_version();

// The browser engine's start-up arguments: Microsoft's own windows for WebOOUI, PDF and
// SmartScreen off, and media that may play without a gesture (the page's autoplay).
inline constexpr char kBrowserArguments[] =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";

}  // namespace velumo::platform
