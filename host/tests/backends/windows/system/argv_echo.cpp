// A child program for the launcher's tests: it tells how it was started, as one JSON object
// in UTF-8 — {"argv": its arguments as CommandLineToArgvW splits its command line, "crt":
// as the C runtime split them for wmain, "stdin": how many bytes its standard input held
// (read only with VELUMO_ECHO_READ_STDIN set: an inherited terminal would never end),
// "cwd": its working folder} — on standard error, or into the file VELUMO_ECHO_FILE names
// (written whole under another name first, then renamed into place, so a reader never sees
// half of it). Further variables make it do more:
//   VELUMO_ECHO_HANDLE       a handle value of the parent: SetEvent on it, which can only
//                            reach the parent's event if the handle was inherited
//   VELUMO_ECHO_STDERR_BYTES write that many bytes ("0123456789" repeated, a final "<end>")
//                            to standard error instead of the JSON
//   VELUMO_ECHO_EXIT         end through the launcher's exit_process with that status
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "backends/windows/system/wide_text.h"
#include "backends/windows/system/windows_process_launcher.h"

namespace {

std::string utf8(std::wstring_view text) {
  auto converted = velumo::platform::to_utf8(text);
  return converted ? *converted : std::string("<not UTF-16>");
}

std::wstring variable(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

void write_to_stderr(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (auto handle = variable(L"VELUMO_ECHO_HANDLE"); !handle.empty())
    SetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(handle.c_str(), nullptr, 10))));

  if (auto bytes = variable(L"VELUMO_ECHO_STDERR_BYTES"); !bytes.empty()) {
    const std::size_t count = std::wcstoull(bytes.c_str(), nullptr, 10);
    std::string text;
    while (text.size() < count) text += "0123456789";
    text.resize(count);
    write_to_stderr(text + "<end>");
  } else {
    nlohmann::json report;
    report["crt"] = nlohmann::json::array();
    for (int i = 0; i < argc; ++i) report["crt"].push_back(utf8(argv[i]));
    report["argv"] = nlohmann::json::array();
    int count = 0;
    if (wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count)) {
      for (int i = 0; i < count; ++i) report["argv"].push_back(utf8(split[i]));
      LocalFree(split);
    }
    std::string input;
    char buffer[256];
    DWORD got = 0;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (!variable(L"VELUMO_ECHO_READ_STDIN").empty() && in && in != INVALID_HANDLE_VALUE && ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0)
      input.append(buffer, got);
    report["stdin"] = input.size();
    wchar_t cwd[MAX_PATH];
    report["cwd"] = utf8(std::wstring_view(cwd, GetCurrentDirectoryW(MAX_PATH, cwd)));
    const std::string text = report.dump();
    if (auto file = variable(L"VELUMO_ECHO_FILE"); !file.empty()) {
      const std::wstring partial = file + L".partial";
      HANDLE out = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      CloseHandle(out);
      MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
    } else {
      write_to_stderr(text);
    }
  }

  if (auto code = variable(L"VELUMO_ECHO_EXIT"); !code.empty())
    velumo::platform::make_windows_process_launcher()->exit_process(std::wcstol(code.c_str(), nullptr, 10));
  return 0;
}
