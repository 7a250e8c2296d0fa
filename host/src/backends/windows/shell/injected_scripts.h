#pragma once
// The page scripts as WebView2 injects them. AddScriptToExecuteOnDocumentCreated runs a script
// in every document of the view, child frames included, where WebKitGTK injects into the top
// frame only; so each script is wrapped to run in the top frame alone (window.top cannot be
// redefined, and the check runs before any script of the page). A frame of another site
// never holds the bridge, its key or the host's listener. Pure; any thread.
#include <string>
#include <vector>

namespace velumo::platform::win_shell {

// The scripts in their order, each to run only in the top-level document.
[[nodiscard]] std::vector<std::string> top_frame_scripts(const std::vector<std::string>& scripts);

}  // namespace velumo::platform::win_shell
