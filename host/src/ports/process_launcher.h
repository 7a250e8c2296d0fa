#pragma once
// Port: the operating-system side of starting and ending processes. The Linux backend uses
// posix_spawn, a Windows one CreateProcessW/ShellExecuteW; tests use a recording fake.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace velumo::platform {

// A ShellExecuteW call: verb "open", no owner window, no working folder.
struct ShellExecuteCommand {
  std::string file;        // program or document to open
  std::string parameters;  // one command-line string, already quoted
  std::string verb = "open";
  int show = 5;  // SW_SHOW
};

// How a program that was waited for ended.
struct ToolOutcome {
  int exit_status = 0;       // when it exited
  int signal = 0;            // the signal that ended it, or 0
  std::string error_output;  // its standard error stream (the last 64 KiB at most)
};

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;

  // Full path of the running executable, or nullopt when it cannot be determined.
  [[nodiscard]] virtual std::optional<std::filesystem::path> current_executable() = 0;

  // Starts `program` with `args` (not including argv[0]), inheriting environment, working
  // folder and standard handles; does not wait and keeps no handle to it.
  [[nodiscard]] virtual Result<void> spawn_detached(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args) = 0;

  // Whether this system can start `command` at all. Asked before the exit clean-up, so a
  // refusal leaves the program running and the caller reports it as the operation's error.
  [[nodiscard]] virtual Result<void> can_shell_execute(const ShellExecuteCommand& command) = 0;

  // Opens a program or file through the shell (Windows installers).
  [[nodiscard]] virtual Result<void> shell_execute(const ShellExecuteCommand& command) = 0;

  // Runs `argv` (argv[0] an absolute path) and waits for it to end: standard input from
  // /dev/null, standard output discarded, standard error captured. Blocking; worker thread.
  // Error only when it cannot be started: "failed to start <program>: <reason>".
  [[nodiscard]] virtual Result<ToolOutcome> run_and_wait(const std::vector<std::string>& argv) = 0;

  // Whether this process has the administrator's rights (installs need no elevation then).
  [[nodiscard]] virtual bool is_administrator() = 0;

  // Value of an environment variable (SYSTEMROOT locates msiexec.exe).
  [[nodiscard]] virtual std::optional<std::string> environment(const std::string& name) = 0;

  // Ends the process at once with `code`. The real launcher does not return; a fake
  // records the code and returns, so callers must return right after calling it.
  virtual void exit_process(int code) = 0;
};

}  // namespace velumo::platform
