#pragma once
// Runs a function on a new thread with a given stack size and waits for it.
#include <cstddef>
#include <functional>

#include "core/result.h"

namespace velumo {

// Fails with "unable to create thread with 8MiB stack" style text when the thread
// cannot be created; otherwise returns after `work` has finished.
[[nodiscard]] Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace velumo
