#pragma once
// Injecting the page scripts in their order. AddScriptToExecuteOnDocumentCreated answers
// later, through a completion handler; the next script is added only once the one before it
// is in, and `done` runs after the last, so that the first navigation starts with every
// script in place, in order. Main thread.
#include <webview2_mingw.h>

#include <functional>
#include <string>
#include <vector>

namespace velumo::platform::win_shell {

// Adds `scripts` to `view` one after another (each wrapped by top_frame_scripts()), then
// calls `done` once: S_OK when every one was added, else the first failure (the later ones
// are not added).
void add_scripts_in_order(ICoreWebView2* view, std::vector<std::string> scripts, std::function<void(HRESULT)> done);

}  // namespace velumo::platform::win_shell
