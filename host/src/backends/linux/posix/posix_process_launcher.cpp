/*
 * Starts other programs and answers questions about the running process. shell_execute first asks
 * can_shell_execute, then hands the file to spawn_detached, which returns as soon as the program
 * has started; run_and_wait instead collects the program's error output and stays until it ends.
 * The recording launcher derives from the POSIX one and replaces the installer steps with lines
 * appended to a file, inheriting the rest. Failures to start or record come back as a Result with
 * a message.
 */
#include "backends/linux/posix/posix_process_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

extern char** environ;

namespace velumo::platform {
namespace {

// An NSIS installer (".exe") or a Windows Installer package run by msiexec.exe: Windows
// programs that this system cannot start.
bool is_windows_installer(const std::string& file) {
  // Both separators count, and with neither present npos + 1 is 0, which keeps the whole string.
  // "C:\dl\Setup.EXE" becomes "setup.exe".
  std::string name = file.substr(file.find_last_of("/\\") + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name.ends_with(".exe") || name.ends_with(".msi");
}

// The most of a waited-for program's error output that is kept: its last lines are what
// matter, and a chatty tool must not grow the program's memory.
constexpr std::size_t kErrorOutputCap = 64 * 1024;

class PosixProcessLauncher : public platform::ProcessLauncher {
 public:
  std::optional<std::filesystem::path> current_executable() override {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe;
  }

  Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) override {
    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(program.string());
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of storage, so storage must be complete before this loop; a
    // later push_back could move them.
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its own process group, so the new instance outlives this one and its terminal signals.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, and it returns the error number instead of setting errno,
    // hence strerror(rc).
    const int rc = posix_spawn(&pid, storage[0].c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail("failed to start " + storage[0] + ": " + std::strerror(rc));
    return {};
  }

  Result<void> can_shell_execute(const platform::ShellExecuteCommand& command) override {
    if (is_windows_installer(command.file))
      return fail("The update is a Windows installer, which cannot be started on this system (" +
                  std::filesystem::path(command.file).filename().string() + ")");
    return {};
  }

  Result<void> shell_execute(const platform::ShellExecuteCommand& command) override {
    if (auto startable = can_shell_execute(command); !startable) return startable;
    // No shell verb here: the file is started directly, its already quoted parameter
    // string passed as one argument, so no shell ever interprets it.
    return spawn_detached(command.file, {command.parameters});
  }

  Result<platform::ToolOutcome> run_and_wait(const std::vector<std::string>& command) override {
    if (command.empty()) return fail("failed to start: no program");
    std::vector<std::string> storage(command);
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    // O_CLOEXEC keeps both pipe ends out of other programs started meanwhile; an inherited write
    // end would hold back the end of file awaited below.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return fail("failed to start " + command[0] + ": " + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The duplicate on descriptor 2 does not carry the close-on-exec flag, so the child keeps it
    // as its error output.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, storage[0].c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write end is closed next, before reading: while it stayed open, read would not
    // report the end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
      ::close(pipe_fds[0]);
      return fail("failed to start " + command[0] + ": " + std::strerror(rc));
    }

    platform::ToolOutcome outcome;
    char buffer[4096];
    // The pipe is drained before waitpid. Waiting first could hang, with the child blocked on a
    // full pipe and this side blocked on the child.
    for (;;) {
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      outcome.error_output.append(buffer, static_cast<std::size_t>(n));
      // Trims from the front after each read: 65,000 kept bytes plus 4,096 new ones make 69,096,
      // so the oldest 3,560 go and 65,536 remain.
      if (outcome.error_output.size() > kErrorOutputCap)
        outcome.error_output.erase(0, outcome.error_output.size() - kErrorOutputCap);
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return fail("failed to wait for " + command[0] + ": " + std::strerror(errno));
    }
    // A program ended by a signal has no exit status, so one of the two fields is set and the
    // other keeps its default.
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
    return outcome;
  }

  bool is_administrator() override { return ::geteuid() == 0; }

  std::optional<std::string> environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }

  void exit_process(int code) override {
    // _Exit runs no destructors or atexit handlers and need not flush, so the C streams are
    // flushed here. Data buffered in an open std::ofstream is not covered.
    std::fflush(nullptr);
    std::_Exit(code);
  }
};

class InstallerRecordingLauncher final : public PosixProcessLauncher {
 public:
  explicit InstallerRecordingLauncher(std::filesystem::path record) : record_(std::move(record)) {}

  // Accepts every command, so that Windows installers, which the base class refuses, get as far as
  // being recorded.
  Result<void> can_shell_execute(const platform::ShellExecuteCommand&) override { return {}; }

  Result<void> shell_execute(const platform::ShellExecuteCommand& command) override {
    nlohmann::json line{{"file", command.file}, {"parameters", command.parameters}, {"verb", command.verb},
                        {"show", command.show}};
    std::ofstream out(record_, std::ios::app);
    out << line.dump() << '\n';
    // Closed before the test, because a write error may show up only when the buffer is flushed.
    out.close();
    if (!out) return fail("failed to record the installer command in " + record_.string());
    return {};
  }

  // The package tool is recorded as {"argv": [...]} and reported as a success.
  Result<platform::ToolOutcome> run_and_wait(const std::vector<std::string>& command) override {
    std::ofstream out(record_, std::ios::app);
    out << nlohmann::json{{"argv", command}}.dump() << '\n';
    out.close();
    if (!out) return fail("failed to record the installer command in " + record_.string());
    return platform::ToolOutcome{};
  }

 private:
  std::filesystem::path record_;
};

}  // namespace

std::unique_ptr<platform::ProcessLauncher> make_posix_process_launcher() {
  return std::make_unique<PosixProcessLauncher>();
}

std::unique_ptr<platform::ProcessLauncher> make_installer_recording_launcher(std::filesystem::path record) {
  return std::make_unique<InstallerRecordingLauncher>(std::move(record));
}

}  // namespace velumo::platform
