/*
 * Runs two launchers against real processes and files: one starts programs, the other writes a
 * JSON line per command to a file and starts nothing. Detached children are observed through a
 * file they write, waited ones through the returned exit status, signal and error text. Failures
 * are expected as returned errors, most with their exact message. Scratch files live in a
 * temporary folder made inside the test that needs it.
 */
#include "backends/linux/posix/posix_process_launcher.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/files.h"

namespace velumo::platform {
namespace {

using test::TempFolder;

// Polls every 10 ms for at most 200 rounds, about 2 seconds, because a detached process leaves
// nothing to wait on. If the file never appears the result is an empty string, so the caller's
// comparison fails instead of hanging. Existence counts as completeness, so the writer must move a
// finished file into place.
std::string wait_for_file(const std::filesystem::path& path) {
  for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PosixProcessLauncherTest, RefusesWindowsInstallersBeforeAnythingStarts) {
  auto launcher = make_posix_process_launcher();
  // Each pair holds the command's file and the name the message must quote: what follows the last
  // '/'. The SETUP.EXE row shows that the extension counts in upper case too.
  const std::pair<const char*, const char*> refused[] = {
      {"/tmp/Velumo-1.0.2-updater-abcdef/Velumo-1.0.2-installer.exe", "Velumo-1.0.2-installer.exe"},
      {"/tmp/Velumo-1.0.2-updater-abcdef/SETUP.EXE", "SETUP.EXE"},
      {"msiexec.exe", "msiexec.exe"},
      {"C:\\Windows\\System32\\msiexec.exe", "C:\\Windows\\System32\\msiexec.exe"},  // one name on POSIX
  };
  for (const auto& [file, name] : refused) {
    platform::ShellExecuteCommand command{file, "/P /R /UPDATE /ARGS"};
    auto can = launcher->can_shell_execute(command);
    ASSERT_FALSE(can.has_value()) << file;
    EXPECT_EQ(can.error().message,
              std::string("The update is a Windows installer, which cannot be started on this system (") + name + ")");
    // The launch itself must refuse with the same words, so a caller that skips the question
    // beforehand gets no further.
    auto started = launcher->shell_execute(command);
    ASSERT_FALSE(started.has_value()) << file;
    EXPECT_EQ(started.error().message, can.error().message);
  }
  EXPECT_TRUE(launcher->can_shell_execute({"/usr/bin/env", ""}).has_value());
}

TEST(PosixProcessLauncherTest, SpawnsWithTheArgumentsInOrder) {
  TempFolder tmp;
  auto out = tmp.path() / "args";
  auto launcher = make_posix_process_launcher();
  // After sh -c and the script, the next argument becomes $0, here the output path, and the other
  // four become "$@". The empty one and those with a space or a quote would be lost or split if
  // the launcher joined them into one line. The script renames its .tmp file at the end because
  // wait_for_file reads as soon as the path exists.
  auto started = launcher->spawn_detached(
      "/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", out.string(), "a", "b c", "", "d\"e"});
  ASSERT_TRUE(started.has_value()) << started.error().message;
  EXPECT_EQ(wait_for_file(out), "a|b c||d\"e|");

  // A program that cannot be started is reported by the call itself, although nobody waits for a
  // detached child.
  auto missing = launcher->spawn_detached(tmp.path() / "no-such-program", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message,
            "failed to start " + (tmp.path() / "no-such-program").string() + ": No such file or directory");
}

TEST(PosixProcessLauncherTest, RunsAToolAndWaitsForItsStatusAndErrorOutput) {
  auto launcher = make_posix_process_launcher();
  struct Case {
    std::string script;
    int exit_status;
    int signal;
    std::string error_output;
  };
  const Case cases[] = {
      {"echo out; echo 'E: broken' >&2; exit 100", 100, 0, "E: broken\n"},
      {"read line; echo \"read:$line:$?\" >&2", 0, 0, "read::1\n"},  // standard input is empty
      {"kill -9 $$", 0, 9, ""},
      // Output beyond the cap keeps its end.
      {"head -c 100000 /dev/zero | tr '\\0' x >&2; echo; echo last line >&2", 0, 0, ""},
  };
  for (const auto& c : cases) {
    auto r = launcher->run_and_wait({"/bin/sh", "-c", c.script});
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->exit_status, c.exit_status) << c.script;
    EXPECT_EQ(r->signal, c.signal) << c.script;
    // An empty expectation means the text is not compared here; the row with the long output is
    // checked by size and ending below.
    if (!c.error_output.empty()) {
      EXPECT_EQ(r->error_output, c.error_output) << c.script;
    }
    if (c.script.starts_with("head")) {
      // The script sends 100000 'x' and the 10 bytes of "last line\n" to standard error, while the
      // bare echo goes to standard output. Of those 100010 bytes the last 65536 remain, so an 'x'
      // stands right before the last line.
      EXPECT_EQ(r->error_output.size(), 64u * 1024);
      EXPECT_TRUE(r->error_output.ends_with("xlast line\n"));
    }
  }
  auto missing = launcher->run_and_wait({"/nonexistent/pkexec", "x"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "failed to start /nonexistent/pkexec: No such file or directory");
  EXPECT_EQ(launcher->is_administrator(), ::geteuid() == 0);
}

TEST(PosixProcessLauncherTest, KnowsItsOwnExecutable) {
  auto exe = make_posix_process_launcher()->current_executable();
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(exe->is_absolute());
  // Ties the test to the name of the test binary; renaming that target means changing this string.
  EXPECT_EQ(exe->filename(), "velumo_unit_tests");
}

TEST(PosixProcessLauncherTest, TestBuildVariantRecordsInstallerCommands) {
  TempFolder tmp;
  auto record = tmp.path() / "launches.jsonl";
  auto launcher = make_installer_recording_launcher(record);
  platform::ShellExecuteCommand nsis{"/tmp/V-1.0.2-updater-x/V-1.0.2-installer.exe", R"(/P /R /UPDATE /ARGS "a b")"};
  platform::ShellExecuteCommand msi{"msiexec.exe", R"(/i "p.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"};
  // The same kind of .exe that the starting launcher refuses is accepted here, since it is only
  // written down.
  ASSERT_TRUE(launcher->can_shell_execute(nsis).has_value());
  ASSERT_TRUE(launcher->shell_execute(nsis).has_value());
  ASSERT_TRUE(launcher->shell_execute(msi).has_value());
  std::ifstream in(record);
  std::string line;
  std::vector<nlohmann::json> lines;
  while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (nlohmann::json{{"file", nsis.file}, {"parameters", nsis.parameters}, {"verb", "open"}, {"show", 5}}));
  EXPECT_EQ(lines[1]["parameters"], msi.parameters);

  // The package tool is recorded, not run, and answers as a success.
  auto tool = launcher->run_and_wait({"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", "/tmp/p.deb"});
  ASSERT_TRUE(tool.has_value());
  EXPECT_EQ(tool->exit_status, 0);
  // A fresh stream reads from the beginning, so the third line shows that the tool was appended
  // behind the two earlier records.
  std::ifstream again(record);
  std::vector<std::string> all;
  while (std::getline(again, line)) all.push_back(line);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(all[2]),
            (nlohmann::json{{"argv", {"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", "/tmp/p.deb"}}}));

  // The recorder does not create the missing folder, and a command it cannot record counts as a
  // failed launch.
  auto unwritable = make_installer_recording_launcher(tmp.path() / "missing-folder" / "x.jsonl")->shell_execute(nsis);
  ASSERT_FALSE(unwritable.has_value());
}

}  // namespace
}  // namespace velumo::platform
