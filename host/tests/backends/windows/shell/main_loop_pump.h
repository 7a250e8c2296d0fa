#pragma once
// The tests' main loop: the test thread is the main thread of post_to_main, and a test runs
// the loop's messages until what it waits for has happened.
#include <chrono>
#include <functional>

namespace velumo::platform::win_shell::fakes {

// Makes the calling thread the main thread (once) and dispatches its messages until `done`
// answers true or `timeout` passes; whether `done` answered true.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Dispatches the messages waiting now (and those they post), without waiting for more.
void pump_waiting();

}  // namespace velumo::platform::win_shell::fakes
