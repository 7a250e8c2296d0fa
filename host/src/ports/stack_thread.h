#pragma once
// Port: running work on a thread with a stack of a given size, which std::thread cannot
// ask for. Start-up builds the configuration context on such a thread (app/load_config.cpp)
// before the ports exist, so this is a function every backend defines, as it defines
// make_ports: POSIX threads in backends/linux/posix/posix_stack_thread.cpp; a Windows
// backend would give _beginthreadex the size (STACK_SIZE_PARAM_IS_A_RESERVATION).
#include <cstddef>
#include <functional>

#include "core/result.h"

namespace velumo::platform {

// Runs `work` on a new thread with a stack of `stack_bytes` and returns once it has
// finished. Fails with "unable to create thread with 8MiB stack" (the size in MiB) when
// the thread cannot be made; `work` has not run then.
[[nodiscard]] Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace velumo::platform
