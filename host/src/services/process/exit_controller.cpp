#include "services/process/exit_controller.h"

namespace velumo::process {

// The executable's path is taken now, once: an update may replace the file while the program
// runs, and the link to the running executable then names the deleted file.
ExitController::ExitController(platform::ProcessLauncher& launcher, std::vector<std::string> startup_args)
    : launcher_(launcher), args_(std::move(startup_args)), exe_(launcher_.current_executable()) {}

void ExitController::set_loop_exit_request(LoopExitRequest request) { loop_exit_ = std::move(request); }
void ExitController::set_cleanup_hook(CleanupHook hook) { cleanup_ = std::move(hook); }

void ExitController::request_restart() {
  restart_.store(true);
  if (loop_exit_ && loop_exit_(kRestartExitCode)) return;
  run_cleanup();
  restart_process();
  launcher_.exit_process(0);
}

void ExitController::request_exit(int code) {
  if (loop_exit_ && loop_exit_(code)) return;
  run_cleanup();
  launcher_.exit_process(code);
}

int ExitController::on_loop_ended(int requested_code) {
  run_cleanup();
  if (restart_.load()) {
    restart_process();
    return 0;
  }
  return requested_code;
}

void ExitController::run_cleanup() {
  std::call_once(cleanup_once_, [this] {
    if (cleanup_) cleanup_();
  });
}

void ExitController::restart_process() {
  if (!exe_) return;
  std::vector<std::string> args;
  if (args_.size() > 1) args.assign(args_.begin() + 1, args_.end());
  (void)launcher_.spawn_detached(*exe_, args);
}

}  // namespace velumo::process
