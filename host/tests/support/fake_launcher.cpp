/*
 * Answers the process port from fields a test sets and keeps what it was asked to do in lists the
 * test reads; no process is started or ended.
 */
#include "support/fake_launcher.h"

namespace velumo::test {

std::optional<std::filesystem::path> FakeLauncher::current_executable() {
  ++exe_queries;
  return exe;
}
Result<void> FakeLauncher::spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
  spawned.emplace_back(program, args);
  return {};
}
Result<void> FakeLauncher::can_shell_execute(const platform::ShellExecuteCommand&) {
  if (refuse_shell) return fail(*refuse_shell);
  return {};
}
Result<void> FakeLauncher::shell_execute(const platform::ShellExecuteCommand& command) {
  shell.push_back(command);
  return {};
}
Result<platform::ToolOutcome> FakeLauncher::run_and_wait(const std::vector<std::string>& argv) {
  runs.push_back(argv);
  // The hook runs before the result is copied, so it can still set tool_result for this run.
  if (on_run) on_run(argv);
  return tool_result;
}
std::optional<std::string> FakeLauncher::environment(const std::string& name) {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}
// Returns to the caller, so the code after an exit request goes on running.
void FakeLauncher::exit_process(int code) { exits.push_back(code); }

}  // namespace velumo::test
