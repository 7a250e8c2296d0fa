#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process_launcher_factory.h"

extern char** environ;

namespace velumo::platform {
namespace {

class PosixProcessLauncher final : public process::ProcessLauncher {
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
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its own process group, so the new instance outlives this one and its terminal signals.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, storage[0].c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail("failed to start " + storage[0] + ": " + std::strerror(rc));
    return {};
  }

  Result<void> shell_execute(const process::ShellExecuteCommand& command) override {
    // No shell verb here: the file is started directly, its already quoted parameter
    // string passed as one argument, so no shell ever interprets it.
    return spawn_detached(command.file, {command.parameters});
  }

  std::optional<std::string> environment(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  }

  void exit_process(int code) override {
    std::fflush(nullptr);
    std::_Exit(code);
  }
};

}  // namespace

std::unique_ptr<process::ProcessLauncher> make_process_launcher() { return std::make_unique<PosixProcessLauncher>(); }

}  // namespace velumo::platform
