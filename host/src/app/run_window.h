#pragma once
// Start-up step 3: the window `main`, its web view and the bridge, then the event loop.
#include <string>

#include "app/host_services.h"
#include "app/config_context.h"

namespace velumo::app {

// Main thread. Injects the page scripts filled in with `key`, hands the services'
// operations to the bridge's dispatcher and runs the event loop until the window closes or
// restart/exit ends it. Returns the exit status: the one restart/exit asked for, the
// loop's own, or 1 (fatal_start with the shell's error) when the window or web view cannot
// be set up.
[[nodiscard]] int run_window(const ConfigContext& context, HostServices& services, const std::string& key);

}  // namespace velumo::app
