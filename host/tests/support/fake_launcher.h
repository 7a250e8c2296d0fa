#pragma once
// A stand-in for the process launcher port: records what it was asked to start and end,
// and answers from its public fields.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ports/process_launcher.h"

namespace velumo::test {

// Records what the process port was asked to do.
class FakeLauncher : public platform::ProcessLauncher {
 public:
  std::optional<std::filesystem::path> exe = std::filesystem::path("/opt/velumo/velumo");
  std::map<std::string, std::string> env;
  std::vector<std::pair<std::filesystem::path, std::vector<std::string>>> spawned;
  std::vector<platform::ShellExecuteCommand> shell;
  std::vector<int> exits;
  int exe_queries = 0;
  std::optional<std::string> refuse_shell;  // can_shell_execute fails with this text
  bool administrator = false;
  std::vector<std::vector<std::string>> runs;             // package tool command lines
  Result<platform::ToolOutcome> tool_result = platform::ToolOutcome{};  // what each run answers
  std::function<void(const std::vector<std::string>&)> on_run;       // sees the run as it happens

  std::optional<std::filesystem::path> current_executable() override;
  Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) override;
  Result<void> can_shell_execute(const platform::ShellExecuteCommand& command) override;
  Result<void> shell_execute(const platform::ShellExecuteCommand& command) override;
  Result<platform::ToolOutcome> run_and_wait(const std::vector<std::string>& argv) override;
  bool is_administrator() override { return administrator; }
  std::optional<std::string> environment(const std::string& name) override;
  void exit_process(int code) override;
};

}  // namespace velumo::test
