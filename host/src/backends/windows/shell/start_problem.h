#pragma once
// What the user is told when the window cannot start, in a native message box (the program
// has no console, so the standard error stream reaches nobody). Pure texts; any thread.
// start_problem_box.cpp shows them.
#include <string>
#include <string_view>

namespace velumo::platform::win_shell {

// Where Microsoft offers the WebView2 runtime (the Evergreen installers).
inline constexpr std::string_view kWebView2DownloadUrl = "https://developer.microsoft.com/microsoft-edge/webview2/";

enum class StartProblem {
  MissingRuntime,  // no WebView2 runtime, or none new enough for the SDK the program was built with
  MissingLoader,   // WebView2Loader.dll is not beside the program
  Other,           // anything else: the detail says what
};

// The message box's text, in Czech. MissingRuntime says what is missing, where to get it and
// asks whether to open the download page (the box has Yes and No); the others end with the
// detail (the host's English error text) and ask nothing:
//   MissingRuntime: "Velumo nelze spustit, protože v počítači chybí Microsoft Edge WebView2
//     Runtime …"
//   MissingLoader: "Velumo nelze spustit, protože vedle programu chybí soubor WebView2Loader.dll …"
//   Other: "Při spouštění aplikace došlo k chybě: <detail>"
[[nodiscard]] std::string start_problem_text(StartProblem problem, std::string_view detail);

// Whether the box for `problem` offers to open the download page.
[[nodiscard]] constexpr bool offers_download(StartProblem problem) { return problem == StartProblem::MissingRuntime; }

}  // namespace velumo::platform::win_shell
