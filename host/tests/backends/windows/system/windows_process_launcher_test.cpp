/*
 * Drives the launcher with a real child, the argv echo program, whose report tells what reached
 * it. A child that is waited for hands the report back on standard error; one started on its own
 * writes it to a file in the scratch folder, which the fixture polls. This process's variables
 * tell the child what to do, so they must be set before the start, when the child gets its copy.
 * The last test uses the recording launcher, which writes commands down instead of starting them.
 */
#include "backends/windows/system/windows_process_launcher.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backends/windows/system/child_process.h"
#include "backends/windows/system/command_line.h"
#include "backends/windows/system/wide_text.h"
#include "backends/windows/system/windows_test_support.h"

namespace velumo::platform {
namespace {

using wintest::ScopedVariable;
using wintest::ScratchFolder;

std::string launcher_utf8(const std::filesystem::path& path) { return *to_utf8(path.wstring()); }

class WindowsLauncherTest : public ::testing::Test {
 protected:
  // The report a started echo child writes into VELUMO_ECHO_FILE. A started program runs
  // on its own, so this waits for it (a generous bound against a child that never comes).
  std::optional<nlohmann::json> wait_for_report() {
    // 1200 rounds of 50 ms make about 60 seconds before giving up.
    for (int i = 0; i < 1200; ++i) {
      // The child renames its finished file into place, so a report that can be opened is whole
      // and can be parsed at once.
      if (auto text = wintest::read_bytes(report_)) return nlohmann::json::parse(*text);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  const std::filesystem::path echo_ = wintest::test_program_folder() / L"velumo_windows_argv_echo.exe";
  ScratchFolder scratch_{L"launcher"};
  // Built from scratch_, which therefore has to be declared above it: members are initialized in
  // declaration order.
  const std::filesystem::path report_ = scratch_.path() / L"report.json";
  std::unique_ptr<ProcessLauncher> launcher_ = make_windows_process_launcher();
};

TEST_F(WindowsLauncherTest, RunAndWaitGivesTheStatusAndTheEndOfTheErrorStream) {
  {
    // Without this variable the child skips its reading loop and reports 0 whatever its input is,
    // so the check below would prove nothing.
    ScopedVariable read_input(L"VELUMO_ECHO_READ_STDIN", L"1");
    auto outcome = launcher_->run_and_wait({launcher_utf8(echo_)});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ(outcome->exit_status, 0);
    EXPECT_EQ(outcome->signal, 0);
    // Standard input is NUL: the child read to its end at once and got nothing.
    EXPECT_EQ(nlohmann::json::parse(outcome->error_output)["stdin"], 0);
  }
  {
    // A chatty tool: only the last 64 KiB are kept.
    ScopedVariable chatty(L"VELUMO_ECHO_STDERR_BYTES", L"300000");
    // The child writes 300000 digits and "<end>", 300005 bytes in all, and the first 234469 are
    // dropped. As 300000 is a multiple of ten, the digits stop at 9 and the kept part ends in
    // "789<end>".
    auto outcome = launcher_->run_and_wait({launcher_utf8(echo_)});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ(outcome->error_output.size(), 64u * 1024u);
    EXPECT_TRUE(outcome->error_output.ends_with("789<end>"));
  }
  {
    // exit_process ends the child at once with the status asked for.
    ScopedVariable exit(L"VELUMO_ECHO_EXIT", L"7");
    // The child's wmain would return 0, so a 7 can only have come through exit_process.
    auto outcome = launcher_->run_and_wait({launcher_utf8(echo_)});
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    EXPECT_EQ(outcome->exit_status, 7);
  }
}

TEST_F(WindowsLauncherTest, ProgramsThatCannotStartAreErrorsWithTheSystemsReason) {
  const std::string missing = launcher_utf8(scratch_.path() / L"chybí.exe");
  auto outcome = launcher_->run_and_wait({missing, "a"});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(outcome.error().message.starts_with("failed to start " + missing + ": ")) << outcome.error().message;
  // Longer than the prefix alone: a reason must follow the colon.
  EXPECT_GT(outcome.error().message.size(), ("failed to start " + missing + ": ").size());

  // A detached start is not waited for, yet a program that is missing must still be reported by
  // the call itself.
  auto spawned = launcher_->spawn_detached(scratch_.path() / L"chybí.exe", {});
  ASSERT_FALSE(spawned.has_value());
  EXPECT_TRUE(spawned.error().message.starts_with("failed to start " + missing + ": ")) << spawned.error().message;

  // The explicit length 3 keeps the NUL inside the string. Arguments are counted from 1 without
  // the program, hence "argument 1" in the message.
  auto bad_argument = launcher_->spawn_detached(echo_, {std::string("a\0b", 3)});
  ASSERT_FALSE(bad_argument.has_value());
  EXPECT_EQ(bad_argument.error().message, "failed to start " + launcher_utf8(echo_) + ": argument 1 holds a NUL character");
  EXPECT_FALSE(wintest::read_bytes(report_)) << "nothing may run";
}

// The restart's road: the new instance gets the arguments unchanged, this process's
// variables and working folder, and none of its other handles.
TEST_F(WindowsLauncherTest, SpawnDetachedPassesArgumentsAndNoHandle) {
  // TRUE marks the handle as inheritable; without it no child could get the event and the leak
  // check would pass for nothing.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  // Manual reset and not signaled at first: once a child sets it, it stays set until someone
  // looks.
  OwnedHandle event(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  ScopedVariable file(L"VELUMO_ECHO_FILE", report_.wstring());
  // An inherited handle has the same value in the child, so passing the number as decimal text is
  // enough for the child to try it.
  ScopedVariable handle(L"VELUMO_ECHO_HANDLE", std::to_wstring(reinterpret_cast<std::uintptr_t>(event.get())));
  const std::vector<std::string> args = {"a b", "", "say \"hi\"", "C:\\Program Files\\", "Žluťoučký kůň"};

  ASSERT_TRUE(launcher_->spawn_detached(echo_, args).has_value());
  auto report = wait_for_report();
  ASSERT_TRUE(report) << "the child never reported";
  // The program's own path comes first in the child's arguments, ahead of those passed to
  // spawn_detached.
  std::vector<std::string> expected{launcher_utf8(echo_)};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ((*report)["argv"].get<std::vector<std::string>>(), expected);
  EXPECT_EQ((*report)["crt"].get<std::vector<std::string>>(), expected);
  wchar_t cwd[MAX_PATH];
  EXPECT_EQ((*report)["cwd"], *to_utf8(std::wstring_view(cwd, GetCurrentDirectoryW(MAX_PATH, cwd))));
  // The child tries SetEvent before it writes its report, so with the report here the attempt is
  // over and a wait of zero is enough.
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the child reached an inherited handle";

  // The same child started the way that passes every inheritable handle does reach it: the
  // check above can see a leak.
  DeleteFileW(report_.c_str());
  // CreateProcessW may write into the command line it is given, so the line has to be a modifiable
  // string.
  std::wstring line = *windows_command_line(echo_.wstring(), {});
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The TRUE after the two null security pointers is what lets the child inherit every inheritable
  // handle.
  ASSERT_TRUE(CreateProcessW(echo_.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info));
  // This child is waited for by its handle, so its SetEvent has happened before the event is
  // looked at again.
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

// The installer's road: the parameter string reaches the program as given.
TEST_F(WindowsLauncherTest, ShellExecuteStartsTheFileWithItsParameters) {
  ScopedVariable file(L"VELUMO_ECHO_FILE", report_.wstring());
  ShellExecuteCommand command;
  command.file = launcher_utf8(echo_);
  command.parameters = "/P /R /UPDATE /ARGS \"a b\" \"say \\\"hi\\\"\" Žluťoučký";
  command.show = SW_HIDE;
  ASSERT_TRUE(launcher_->can_shell_execute(command).has_value());
  auto started = launcher_->shell_execute(command);
  ASSERT_TRUE(started.has_value()) << started.error().message;
  auto report = wait_for_report();
  ASSERT_TRUE(report) << "the installer never reported";
  // The one parameter string becomes seven arguments after the program: quotes keep "a b"
  // together, and \" inside quotes gives a literal quote.
  EXPECT_EQ((*report)["crt"].get<std::vector<std::string>>(),
            (std::vector<std::string>{command.file, "/P", "/R", "/UPDATE", "/ARGS", "a b", "say \"hi\"", "Žluťoučký"}));
}

TEST_F(WindowsLauncherTest, CanShellExecuteRefusesWhatCouldNotStart) {
  struct Row {
    std::string file;
    std::string parameters;
    std::string reason;  // empty: startable
  };
  // This name is never created in the fresh scratch folder, so the file is sure to be missing.
  const std::string missing = launcher_utf8(scratch_.path() / L"Velumo-1.0.2-installer.exe");
  const std::string folder = launcher_utf8(scratch_.path());
  const Row rows[] = {
      {launcher_utf8(echo_), "", ""},
      {"msiexec.exe", "/i x.msi", ""},  // a bare name is found on the search path
      {missing, "", "failed to start " + missing + ": "},
      {folder, "", "failed to start " + folder + ": it is a folder"},
      {"velumo-no-such-program.exe", "", "failed to start velumo-no-such-program.exe: "},
      {launcher_utf8(echo_), "\xff", "failed to start " + launcher_utf8(echo_) + ": the parameter string is not valid UTF-8"},
  };
  for (const auto& row : rows) {
    ShellExecuteCommand command;
    command.file = row.file;
    command.parameters = row.parameters;
    auto startable = launcher_->can_shell_execute(command);
    if (row.reason.empty()) {
      // The message after << is evaluated only when the check fails, so error() is not called on a
      // success.
      EXPECT_TRUE(startable.has_value()) << row.file << ": " << startable.error().message;
    } else {
      // ASSERT leaves the test here, as the lines below read an error that a startable command
      // does not have.
      ASSERT_FALSE(startable.has_value()) << row.file;
      EXPECT_TRUE(startable.error().message.starts_with(row.reason)) << startable.error().message;
      EXPECT_GT(startable.error().message.size(), std::string("failed to start " + row.file + ": ").size());
    }
  }
}

TEST_F(WindowsLauncherTest, EnvironmentIsReadInUtf8) {
  ScopedVariable czech(L"VELUMO_TEST_ČEŠTINA", L"Žluťoučký kůň");
  // A variable set to nothing and one that is not set must stay apart: the first reads as "", the
  // second as nullopt. GetEnvironmentVariableW returns 0 for both, and only the last error tells
  // them apart.
  ScopedVariable empty(L"VELUMO_TEST_EMPTY", L"");
  ScopedVariable absent(L"VELUMO_TEST_ABSENT", std::nullopt);
  // Each ř is one UTF-16 unit but two bytes in UTF-8, so 5000 units must come back as 10000 bytes,
  // neither cut nor padded.
  ScopedVariable long_value(L"VELUMO_TEST_LONG", std::wstring(5000, L'ř'));
  EXPECT_EQ(launcher_->environment("VELUMO_TEST_ČEŠTINA"), "Žluťoučký kůň");
  EXPECT_EQ(launcher_->environment("VELUMO_TEST_EMPTY"), "");
  EXPECT_EQ(launcher_->environment("VELUMO_TEST_ABSENT"), std::nullopt);
  std::string long_expected;
  for (int i = 0; i < 5000; ++i) long_expected += "ř";
  EXPECT_EQ(launcher_->environment("VELUMO_TEST_LONG"), long_expected);
}

TEST_F(WindowsLauncherTest, TheTestBuildRecordsInstallersInsteadOfStartingThem) {
  const auto record = scratch_.path() / L"installer-launches.jsonl";
  auto recorder = make_windows_installer_recording_launcher(record);
  ShellExecuteCommand nsis{launcher_utf8(scratch_.path() / L"Velumo-1.0.2-installer.exe"), "/P /R /UPDATE /ARGS", "open", 5};
  EXPECT_TRUE(recorder->can_shell_execute(nsis).has_value()) << "the file need not exist: it is not started";
  ASSERT_TRUE(recorder->shell_execute(nsis).has_value());
  ShellExecuteCommand msi{"C:\\windows\\System32\\msiexec.exe", "/i \"C:\\Temp\\Velumo.msi\" /passive", "open", 5};
  ASSERT_TRUE(recorder->shell_execute(msi).has_value());
  // No such tool is needed: the recorder notes the arguments and answers with status 0.
  auto tool = recorder->run_and_wait({"C:\\tool.exe", "install", "Žluť"});
  ASSERT_TRUE(tool.has_value());
  EXPECT_EQ(tool->exit_status, 0);

  const auto text = wintest::read_bytes(record);
  ASSERT_TRUE(text);
  // The json type keeps object keys sorted, so dump() gives file, parameters, show, verb whatever
  // the order written here, and whole lines can be compared as text.
  const nlohmann::json nsis_line{{"file", nsis.file}, {"parameters", nsis.parameters}, {"verb", "open"}, {"show", 5}};
  const nlohmann::json msi_line{{"file", msi.file}, {"parameters", msi.parameters}, {"verb", "open"}, {"show", 5}};
  const nlohmann::json tool_line{{"argv", {"C:\\tool.exe", "install", "Žluť"}}};
  // Comparing the whole file also shows that entries are appended in call order, one a line, and
  // that can_shell_execute left no entry.
  EXPECT_EQ(*text, nsis_line.dump() + "\n" + msi_line.dump() + "\n" + tool_line.dump() + "\n");

  // A record that cannot be written, or a command that is not text, is an error.
  auto unwritable = make_windows_installer_recording_launcher(scratch_.path());
  // The record path is the scratch folder itself, which cannot be opened as a file to write.
  EXPECT_EQ(unwritable->shell_execute(nsis).error().message,
            "failed to record the installer command in " + launcher_utf8(scratch_.path()));
  ShellExecuteCommand not_text{"C:\\a.exe", "\xff", "open", 5};
  EXPECT_TRUE(recorder->shell_execute(not_text).error().message.starts_with(
      "failed to record the installer command in " + launcher_utf8(record)));
}

}  // namespace
}  // namespace velumo::platform
