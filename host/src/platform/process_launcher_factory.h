#pragma once
// The platform's ProcessLauncher (posix_spawn here; in the automation build the variant
// that records installer commands instead of starting them).
#include <memory>

#include "platform/process_launcher.h"

namespace velumo::platform {

[[nodiscard]] std::unique_ptr<process::ProcessLauncher> make_process_launcher();

}  // namespace velumo::platform
