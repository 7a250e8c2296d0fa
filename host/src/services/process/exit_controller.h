#pragma once
// Restart and exit of the program: the restart-on-exit flag, the exit request to the event
// loop, the exit clean-up and starting the new instance.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "ports/process_launcher.h"

namespace velumo::process {

// The code a restart asks the event loop to end with.
inline constexpr int kRestartExitCode = 2147483647;

class ExitController {
 public:
  // Asks the event loop to end with a code; false when the loop is gone (not delivered).
  using LoopExitRequest = std::function<bool(int code)>;
  // Releases every resource pages hold handles to (resource tables, pending updates…).
  using CleanupHook = std::function<void()>;

  // `startup_args` is the full command line; [0] is the program path. The running
  // executable's path is resolved here, once, through the launcher.
  ExitController(platform::ProcessLauncher& launcher, std::vector<std::string> startup_args);

  // Wiring done once at start-up, before any request can arrive.
  void set_loop_exit_request(LoopExitRequest request);
  void set_cleanup_hook(CleanupHook hook);

  // restartApp: sets the flag and asks the loop to end with kRestartExitCode. When the loop
  // cannot be asked, cleans up, restarts and ends the process (status 0) at once.
  void request_restart();

  // exitApp: asks the loop to end with `code`; when that cannot be delivered, cleans up
  // and ends the process with `code` at once.
  void request_exit(int code);

  // Called on the main thread once the event loop has ended with `requested_code`: runs
  // the clean-up, starts the new instance when a restart was requested, and returns the
  // status the process must end with (0 after a restart).
  [[nodiscard]] int on_loop_ended(int requested_code);

  // The exit clean-up alone (also run before an installer starts). Runs at most once.
  void run_cleanup();

  // Starts the new instance: the executable with the start-up arguments except the first.
  // A failure is ignored.
  void restart_process();

  [[nodiscard]] bool restart_requested() const { return restart_.load(); }
  [[nodiscard]] const std::vector<std::string>& startup_args() const { return args_; }
  [[nodiscard]] platform::ProcessLauncher& launcher() { return launcher_; }

 private:
  platform::ProcessLauncher& launcher_;
  std::vector<std::string> args_;
  LoopExitRequest loop_exit_;
  CleanupHook cleanup_;
  std::atomic<bool> restart_{false};
  std::once_flag cleanup_once_;
  const std::optional<std::filesystem::path> exe_;
};

}  // namespace velumo::process
