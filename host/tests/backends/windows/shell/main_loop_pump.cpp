/*
 * Runs the calling thread's message loop by hand, one message at a time, so that tasks posted to
 * the main thread run inside these calls. Both entry points go through start_main_loop first and
 * give up if it fails.
 */
#include "main_loop_pump.h"

#include <windows.h>

#include "backends/windows/shell/win_main_loop.h"

namespace velumo::platform::win_shell::fakes {
namespace {

bool dispatch_one() {
  MSG message;
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return true;
}

}  // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  if (!start_main_loop()) return false;
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    // Sleeps only when the queue is empty, and for 10 ms at most, so `done` and the deadline are
    // looked at again even if no message comes.
    if (!dispatch_one()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void pump_waiting() {
  if (!start_main_loop()) return;
  while (dispatch_one()) {
  }
}

}  // namespace velumo::platform::win_shell::fakes
