#pragma once
// The Win32 main loop, which owns every window and web-view object: the thread that calls
// start_main_loop() is the main thread. Tasks from any thread reach it through a hidden
// message-only window (a posted message is delivered also while a modal loop runs, a
// dialog's or a menu's, which a thread message would not be). The backend's own pieces post
// to it directly; the rest of the host gets post_to_main through its ports (ports/ports.h).
#include <functional>

namespace velumo::platform {

// Runs `task` on the main thread soon, in the order posted, always from the message loop
// (never from inside post_to_main, so never re-entrantly); callable from any thread, also
// before the loop runs (the tasks wait for it). Tasks posted after the loop ended never run.
void post_to_main(std::function<void()> task);

}  // namespace velumo::platform

namespace velumo::platform::win_shell {

// Main thread, once, before anything is posted to run: makes the message-only window that
// wakes the loop. Fails only when the system refuses the window (the system's text).
[[nodiscard]] bool start_main_loop();

// Whether the calling thread is the main thread.
[[nodiscard]] bool on_main_thread();

// Main thread: dispatches messages until end_main_loop(); returns its status.
int run_main_loop();

// Ends run_main_loop() with `status` once the current message is handled. Main thread.
void end_main_loop(int status);

}  // namespace velumo::platform::win_shell
