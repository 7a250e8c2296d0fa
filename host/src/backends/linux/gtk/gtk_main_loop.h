#pragma once
// The GTK main loop, which owns every window and web-view object. The backend's own pieces
// post to it directly; the rest of the host gets post_to_main through its ports
// (ports/ports.h).
#include <functional>
#include <string>

namespace velumo::platform {

// Runs `task` on the main thread soon, always from the loop (never re-entrantly),
// callable from any thread.
void post_to_main(std::function<void()> task);

// The web view engine's version, e.g. "WebKitGTK 2.50.1".
[[nodiscard]] std::string shell_version();

}  // namespace velumo::platform
