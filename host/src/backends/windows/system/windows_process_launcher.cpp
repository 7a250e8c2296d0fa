#include "backends/windows/system/windows_process_launcher.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "backends/windows/system/child_process.h"
#include "backends/windows/system/command_line.h"
#include "backends/windows/system/wide_text.h"

namespace velumo::platform {
namespace {

// The most of a waited-for program's error output that is kept: its last lines are what
// matter, and a chatty tool must not grow the program's memory.
constexpr std::size_t kWaitedErrorOutputCap = 64 * 1024;

std::string path_text(const std::filesystem::path& path) {
  auto text = to_utf8(path.wstring());
  return text ? *text : std::string("<a path that is not valid UTF-16>");
}

// The texts of a shell call as UTF-16, or the reason one cannot be passed.
Result<std::wstring> shell_text(const std::string& text, const char* what) {
  auto wide = to_wide(text);
  if (!wide) return fail(std::string("the ") + what + " is not valid UTF-8");
  if (wide->find(L'\0') != std::wstring::npos) return fail(std::string("the ") + what + " holds a NUL character");
  return wide;
}

struct ShellCall {
  std::wstring file;
  std::wstring parameters;
  std::wstring verb;
};

Result<ShellCall> shell_call(const ShellExecuteCommand& command) {
  VELUMO_TRY(file, shell_text(command.file, "file name"));
  VELUMO_TRY(parameters, shell_text(command.parameters, "parameter string"));
  VELUMO_TRY(verb, shell_text(command.verb, "verb"));
  if (file.empty()) return fail("no file named");
  return ShellCall{std::move(file), std::move(parameters), std::move(verb)};
}

// Whether `file` names something that can be started: an existing file when it is a path,
// a program on the search path when it is a bare name.
Result<void> file_present(const std::wstring& file) {
  if (file.find_first_of(L"\\/:") != std::wstring::npos) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return fail(system_error_text(GetLastError()));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fail("it is a folder");
    return {};
  }
  wchar_t found[MAX_PATH];
  if (SearchPathW(nullptr, file.c_str(), nullptr, MAX_PATH, found, nullptr) == 0)
    return fail(system_error_text(ERROR_FILE_NOT_FOUND));
  return {};
}

// COM for one shell call on this thread, as ShellExecute asks of its callers.
class ComForShell {
 public:
  ComForShell() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // RPC_E_CHANGED_MODE: the thread already has COM of the other kind, which serves as well.
    initialized_ = SUCCEEDED(hr);
  }
  ~ComForShell() {
    if (initialized_) CoUninitialize();
  }
  ComForShell(const ComForShell&) = delete;
  ComForShell& operator=(const ComForShell&) = delete;

 private:
  bool initialized_ = false;
};

OwnedHandle open_null(DWORD access) {
  return OwnedHandle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
}

class WindowsProcessLauncher : public ProcessLauncher {
 public:
  std::optional<std::filesystem::path> current_executable() override {
    std::vector<wchar_t> buffer(MAX_PATH);
    while (buffer.size() <= 32768) {
      const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (length == 0) return std::nullopt;
      if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
      buffer.resize(buffer.size() * 2);
    }
    return std::nullopt;
  }

  Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args) override {
    const std::wstring application = program.wstring();
    auto line = windows_command_line(application, args);
    if (!line) return fail("failed to start " + path_text(program) + ": " + line.error().message);
    const ChildHandles standard{GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                GetStdHandle(STD_ERROR_HANDLE)};
    auto child = start_child_process(application, std::move(*line), standard, 0);
    if (!child) return fail("failed to start " + path_text(program) + ": " + child.error().message);
    return {};  // its handles close here: nothing of it is kept
  }

  Result<void> can_shell_execute(const ShellExecuteCommand& command) override {
    auto call = shell_call(command);
    if (!call) return fail("failed to start " + command.file + ": " + call.error().message);
    if (auto present = file_present(call->file); !present)
      return fail("failed to start " + command.file + ": " + present.error().message);
    return {};
  }

  Result<void> shell_execute(const ShellExecuteCommand& command) override {
    auto call = shell_call(command);
    if (!call) return fail("failed to start " + command.file + ": " + call.error().message);
    ComForShell com;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = nullptr;
    info.lpVerb = call->verb.empty() ? nullptr : call->verb.c_str();
    info.lpFile = call->file.c_str();
    info.lpParameters = call->parameters.empty() ? nullptr : call->parameters.c_str();
    info.lpDirectory = nullptr;
    info.nShow = command.show;
    if (!ShellExecuteExW(&info)) return fail("failed to start " + command.file + ": " + system_error_text(GetLastError()));
    return {};
  }

  Result<ToolOutcome> run_and_wait(const std::vector<std::string>& command) override {
    if (command.empty()) return fail("failed to start: no program");
    const std::string& program = command.front();
    auto application = to_wide(program);
    if (!application) return fail("failed to start " + program + ": the program's path is not valid UTF-8");
    auto line = windows_command_line(*application, {command.begin() + 1, command.end()});
    if (!line) return fail("failed to start " + program + ": " + line.error().message);

    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0))
      return fail("failed to start " + program + ": " + system_error_text(GetLastError()));
    OwnedHandle reader(read_end);
    OwnedHandle writer(write_end);
    OwnedHandle input = open_null(GENERIC_READ);
    OwnedHandle output = open_null(GENERIC_WRITE);
    auto child = start_child_process(*application, std::move(*line), {input.get(), output.get(), writer.get()},
                                     CREATE_NO_WINDOW);
    // Only the child's copy of the write end may stay open, so that the read below ends
    // when the child (and whatever it left running with that end) is gone.
    writer.reset();
    if (!child) return fail("failed to start " + program + ": " + child.error().message);

    ToolOutcome outcome;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
      outcome.error_output.append(buffer, got);
      if (outcome.error_output.size() > kWaitedErrorOutputCap)
        outcome.error_output.erase(0, outcome.error_output.size() - kWaitedErrorOutputCap);
    }
    if (WaitForSingleObject(child->process.get(), INFINITE) != WAIT_OBJECT_0)
      return fail("failed to wait for " + program + ": " + system_error_text(GetLastError()));
    DWORD status = 0;
    if (!GetExitCodeProcess(child->process.get(), &status))
      return fail("failed to wait for " + program + ": " + system_error_text(GetLastError()));
    // An exit status is all Windows has: there are no signals.
    outcome.exit_status = static_cast<int>(status);
    return outcome;
  }

  bool is_administrator() override {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    OwnedHandle owned(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) return false;
    return elevation.TokenIsElevated != 0;
  }

  std::optional<std::string> environment(const std::string& name) override {
    auto wide_name = to_wide(name);
    if (!wide_name || wide_name->empty() || wide_name->find(L'\0') != std::wstring::npos) return std::nullopt;
    std::wstring value(256, L'\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (length == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();  // set, and empty
      }
      if (length < value.size()) {
        value.resize(length);
        auto text = to_utf8(value);
        if (!text) return std::nullopt;
        return *text;
      }
      value.resize(length);  // the size it needs, its NUL included
    }
  }

  void exit_process(int code) override {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code));  // not reached: TerminateProcess does not return for itself
  }
};

class WindowsInstallerRecordingLauncher final : public WindowsProcessLauncher {
 public:
  explicit WindowsInstallerRecordingLauncher(std::filesystem::path record) : record_(std::move(record)) {}

  Result<void> can_shell_execute(const ShellExecuteCommand&) override { return {}; }

  Result<void> shell_execute(const ShellExecuteCommand& command) override {
    return append({{"file", command.file}, {"parameters", command.parameters}, {"verb", command.verb},
                   {"show", command.show}});
  }

  // The package tool is recorded as {"argv": [...]} and reported as a success.
  Result<ToolOutcome> run_and_wait(const std::vector<std::string>& command) override {
    VELUMO_TRY_VOID(append({{"argv", command}}));
    return ToolOutcome{};
  }

 private:
  Result<void> append(const nlohmann::json& line) {
    std::string text;
    try {
      text = line.dump();
    } catch (const nlohmann::json::exception&) {
      // Text that is not UTF-8 cannot be a JSON string; the record would not say what ran.
      return fail("failed to record the installer command in " + path_text(record_) + ": a text is not valid UTF-8");
    }
    std::ofstream out(record_, std::ios::app | std::ios::binary);
    out << text << '\n';
    out.close();
    if (!out) return fail("failed to record the installer command in " + path_text(record_));
    return {};
  }

  std::filesystem::path record_;
};

}  // namespace

std::unique_ptr<ProcessLauncher> make_windows_process_launcher() {
  return std::make_unique<WindowsProcessLauncher>();
}

std::unique_ptr<ProcessLauncher> make_windows_installer_recording_launcher(std::filesystem::path record) {
  return std::make_unique<WindowsInstallerRecordingLauncher>(std::move(record));
}

}  // namespace velumo::platform
