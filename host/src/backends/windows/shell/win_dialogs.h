#pragma once
// The dialogs port on Windows (ports/dialogs.h): the common item dialogs and the task dialog,
// each on a thread of its own, so that the main loop and the web view keep running while one
// is open; the owner window takes no input meanwhile. The answer comes back through the main
// loop.
#include <windows.h>

#include <functional>
#include <memory>

#include "ports/dialogs.h"

namespace velumo::platform {

// Dialogs owned by the window `owner` answers (read on the main thread when the dialog is
// asked for; null: no owner). The Windows ports pass main_window_handle.
[[nodiscard]] std::unique_ptr<Dialogs> make_win_dialogs(std::function<HWND()> owner);

}  // namespace velumo::platform
