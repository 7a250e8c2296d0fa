#pragma once
// Start-up step 1: the configuration context, built once; everything after reads it.
#include <expected>
#include <string_view>

#include "app/config_context.h"

namespace velumo::app {

// Builds the context (core/config_context.h) from the embedded bundle and icon on a thread
// of its own with an 8 MiB stack, and waits for it. Main thread. On failure returns the
// exit status: kContextPanicStatus when the building threw ("generated context panicked
// during creation: <what>" on stderr) or the thread could not be made (its error text on
// stderr); 1 for an updater section that cannot be read (fatal_start with its error).
[[nodiscard]] std::expected<ConfigContext, int> load_config(std::string_view installer_stamp);

}  // namespace velumo::app
