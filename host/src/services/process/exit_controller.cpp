#include "services/process/exit_controller.h"

namespace velumo::process {

ExitController::ExitController(ProcessLauncher& launcher, std::vector<std::string> startup_args)
    : launcher_(launcher), args_(std::move(startup_args)) {}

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

std::optional<std::filesystem::path> ExitController::executable() {
  // Resolved once per process: after an update the file on disk may be replaced.
  std::call_once(exe_once_, [this] { exe_ = launcher_.current_executable(); });
  return exe_;
}

void ExitController::restart_process() {
  auto exe = executable();
  if (!exe) return;
  std::vector<std::string> args;
  if (args_.size() > 1) args.assign(args_.begin() + 1, args_.end());
  (void)launcher_.spawn_detached(*exe, args);
}

}  // namespace velumo::process
