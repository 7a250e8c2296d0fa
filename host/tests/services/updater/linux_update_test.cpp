// The update on Linux: which packages are Debian packages, the platform keys asked for, the
// package tool's command line and how its failures read, and the install road with a fake
// launcher (the real package tool runs in the end-to-end test).
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "services/updater/check.h"
#include "services/updater/install.h"
#include "services/updater/package_tool.h"
#include "support/fake_http_client.h"
#include "support/fake_launcher.h"
#include "support/files.h"
#include "support/system_files.h"

namespace velumo::updater {
namespace {

using test::bytes_of;
using test::read_file;
using test::FakeHttpClient;
using test::FakeLauncher;
using test::json_response;
using test::make_zip;
using test::TempFolder;

// The first member of a Debian package as dpkg-deb writes it, then its content.
const std::string kDeb = std::string("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n") +
                         "control.tar.xz  ...";

// Detection goes by the leading bytes alone, and the platform decides which kinds count: zips and
// Debian packages pass on Linux, while the same Debian bytes are refused for Windows at the end.
TEST(LinuxPackageKindTest, DebianPackagesAndZipsOnlyAndTheWindowsKindsRefused) {
  // A Debian package needs the 8-byte archive mark plus the 13 letters of "debian-binary" right
  // after it. Those 21 bytes are enough without any content; with 20 bytes, or the mark alone, the
  // input is refused. std::nullopt marks a row that must fail.
  const std::pair<std::string, std::optional<PackageKind>> cases[] = {
      {kDeb, PackageKind::kDeb},
      {"!<arch>\ndebian-binary", PackageKind::kDeb},
      {std::string("PK\x03\x04rest", 8), PackageKind::kZip},
      {"MZ\x90 an NSIS installer", std::nullopt},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi", 12), std::nullopt},
      {"!<arch>\ncontrol.tar.xz  ", std::nullopt},  // an ar archive, but not a Debian package
      {"!<arch>\ndebian-binar", std::nullopt},      // short input
      {"!<arch>\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [bytes, kind] : cases) {
    auto r = detect_package_kind(bytes_of(bytes), Platform::kLinux);
    if (kind) {
      // ASSERT rather than EXPECT, because the next line dereferences the result and must not run
      // when it holds an error.
      ASSERT_TRUE(r.has_value()) << bytes;
      EXPECT_EQ(*r, *kind) << bytes;
    } else {
      ASSERT_FALSE(r.has_value()) << bytes;
      EXPECT_EQ(r.error().message, "invalid updater binary format");
    }
  }
  // A Debian package is nothing a Windows program installs.
  EXPECT_FALSE(detect_package_kind(bytes_of(kDeb), Platform::kWindows).has_value());
}

TEST(LinuxCheckTest, AsksAsLinuxAndFallsBackFromTheKindKeyToThePlainOne) {
  // Only the installer kind varies between calls. The version is fixed at 1.0.1 because it becomes
  // part of the request URL below and must be lower than the 1.0.2 offered.
  auto context = [](std::optional<InstallerKind> kind) {
    UpdaterContext c = platform_context(Platform::kLinux, kind);
    c.current_version = *parse_version("1.0.1");
    return c;
  };
  EXPECT_EQ(context(InstallerKind::kDeb).target, "linux");
  EXPECT_EQ(context(InstallerKind::kDeb).arch, "x86_64");  // this machine's
  // The order matters: the key with the installer kind comes first, so it wins over the plain one
  // when a manifest has both. Without a kind only the plain key is left.
  EXPECT_EQ(candidate_platform_keys(context(InstallerKind::kDeb)),
            (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
  EXPECT_EQ(candidate_platform_keys(context(std::nullopt)), std::vector<std::string>{"linux-x86_64"});
  EXPECT_EQ(parse_installer_kind("deb"), InstallerKind::kDeb);
  // An empty or upper-case name yields no kind at all, not an error and not a guess.
  EXPECT_EQ(parse_installer_kind(""), std::nullopt);
  EXPECT_EQ(parse_installer_kind("DEB"), std::nullopt);

  auto settings = *read_settings(nlohmann::json::parse(
      R"({"pubkey":"k","endpoints":["https://a.example/version/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}"]})"));
  // The endpoint template with its four placeholders filled in: target linux, arch x86_64, current
  // version 1.0.1 and bundle type deb. The fake client is scripted for this address, so a wrong
  // substitution misses the answer.
  const std::string url = "https://a.example/version/linux/x86_64/1.0.1/deb";
  // Builds a manifest offering 1.0.2 in which each package URL ends in its own platform key, so
  // the URL that comes back tells which key was chosen.
  auto platforms = [](std::vector<std::string> keys) {
    nlohmann::json m{{"version", "1.0.2"}, {"platforms", nlohmann::json::object()}};
    for (const auto& k : keys) m["platforms"][k] = {{"url", "https://a.example/" + k}, {"signature", "s"}};
    return m.dump();
  };
  struct Case {
    std::vector<std::string> keys;
    std::string expected;  // the chosen URL or the error
  };
  // With both Linux keys the deb one wins; with the plain key only, that is the fallback and the
  // Windows entry beside it is passed over; with no Linux key the error lists the keys tried, in
  // the order they were tried.
  const Case cases[] = {
      {{"linux-x86_64-deb", "linux-x86_64"}, "https://a.example/linux-x86_64-deb"},
      {{"linux-x86_64", "windows-x86_64-nsis"}, "https://a.example/linux-x86_64"},
      {{"windows-x86_64-nsis", "windows-x86_64"},
       "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the response "
       "`platforms` object"},
  };
  for (const auto& c : cases) {
    FakeHttpClient http;
    http.script(url, json_response(platforms(c.keys)));
    auto r = check_for_update(settings, context(InstallerKind::kDeb), {}, http);
    // One request also in the failing row: falling back from key to key happens inside a single
    // response and does not ask the server again.
    ASSERT_EQ(http.requests.size(), 1u);
    // Folds both outcomes into one string so that a single column can hold either. The outer level
    // of r tells failure from success, the inner one holds the update on offer.
    std::string got = !r ? r.error().message : (*r)->download_url.to_string();
    EXPECT_EQ(got, c.expected);
    if (r && *r) {
      EXPECT_EQ((*r)->platform, Platform::kLinux);
    }
  }
}

TEST(PackageToolTest, CommandLineAsRootAndThroughPkexec) {
  // The second argument says whether the program already runs as root. If so apt-get is called
  // directly, otherwise pkexec is put in front and the rest stays the same.
  EXPECT_EQ(package_install_command("/tmp/V-1.0.2-updater-abcdef/V-1.0.2-installer.deb", true),
            (std::vector<std::string>{"/usr/bin/apt-get", "install", "-y", "/tmp/V-1.0.2-updater-abcdef/V-1.0.2-installer.deb"}));
  // The path with a space stays one element of the argument list, without quotes, since the
  // command is a list and not a shell line.
  EXPECT_EQ(package_install_command("/tmp/a b/x.deb", false),
            (std::vector<std::string>{"/usr/bin/pkexec", "/usr/bin/apt-get", "install", "-y", "/tmp/a b/x.deb"}));
  // A relative path would be read by apt-get as a package name, and pkexec changes folder.
  auto relative = package_install_command("x/../p.deb", true);
  // The path is made absolute and its "x/.." folded away, giving the current folder plus p.deb,
  // although the test makes no folder x.
  EXPECT_EQ(relative.back(), (std::filesystem::current_path() / "p.deb").string());
}

TEST(PackageToolTest, FailureTextsCarryTheStatusAndTheLastLinesOfTheErrorOutput) {
  // The failure text depends on the command as well as on the outcome, so both forms are needed:
  // status 126 means a refused prompt when pkexec leads the command, but a plain apt-get failure
  // when it does not.
  const auto as_user = package_install_command("/tmp/p.deb", false);
  const auto as_root = package_install_command("/tmp/p.deb", true);
  struct Case {
    const char* name;
    std::vector<std::string> command;
    platform::ToolOutcome outcome;
    std::string expected;
  };
  const Case cases[] = {
      {"apt-get error", as_root, {100, 0, "Reading package lists...\nE: Could not get lock /var/lib/dpkg/lock-frontend\n\n"},
       "apt-get install failed with exit status 100: Reading package lists...\n"
       "E: Could not get lock /var/lib/dpkg/lock-frontend"},
      {"only the last five lines", as_user, {100, 0, "1\n2\n3\n4\n5\n6\n7\n"},
       "apt-get install failed with exit status 100: 3\n4\n5\n6\n7"},
      {"prompt dismissed", as_user, {126, 0, "Error executing command as another user: Request dismissed\n"},
       "the administrator's authorisation was not given (pkexec exit status 126): "
       "Error executing command as another user: Request dismissed"},
      {"not authorised", as_user, {127, 0, "Error executing command as another user: Not authorized\n"},
       "the administrator's authorisation was not given (pkexec exit status 127): "
       "Error executing command as another user: Not authorized"},
      {"126 from apt-get itself", as_root, {126, 0, ""}, "apt-get install failed with exit status 126"},
      {"killed", as_root, {0, 9, ""}, "apt-get install was ended by signal 9"},
  };
  for (const auto& c : cases) {
    // The "killed" row has exit status 0 and signal 9, so success cannot be judged by the status
    // alone.
    EXPECT_FALSE(package_tool_succeeded(c.outcome)) << c.name;
    EXPECT_EQ(package_tool_failure(c.command, c.outcome), c.expected) << c.name;
  }
  // Text on the error output does not make a run a failure when status and signal are both 0.
  EXPECT_TRUE(package_tool_succeeded({0, 0, "W: some warning"}));
}

// Runs install_package with real files but a fake launcher, so the tool's command line is recorded
// instead of run. googletest makes a fresh object for each test, so the counters and folders start
// empty.
class LinuxInstallTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  // Source packages are kept apart from tmp, so that an empty tmp proves the installer removed
  // what it made there.
  TempFolder packages;
  FakeLauncher launcher;
  // Must stay below launcher: members are initialised in order of declaration, and this one is
  // built from it.
  process::ExitController exit{launcher, {"/usr/bin/velumo", "a"}};
  int cleanups = 0;
  PendingUpdate pending;
  int count = 0;

  std::filesystem::path package_file(const std::string& bytes) {
    auto path = packages.path() / ("package-" + std::to_string(++count));
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  Result<void> install(const std::string& bytes) {
    return install_package(package_file(bytes), pending, "Velumo", *test::system_files(), tmp.path(), exit);
  }
  void SetUp() override {
    // Counts runs of the exit cleanup. On Linux the program is expected to go on after an install,
    // so the tests want this to stay 0.
    exit.set_cleanup_hook([this] { ++cleanups; });
    pending.version = *parse_version("1.0.2");
    pending.args = exit.startup_args();
    pending.platform = Platform::kLinux;
  }
};

TEST_F(LinuxInstallTest, TheToolInstallsThePackageFromAPrivateFolderAndTheProgramRunsOn) {
  std::string seen;  // the package file as the tool finds it
  // The file must be read while the fake tool runs, because its folder is already deleted when
  // install returns.
  launcher.on_run = [&](const std::vector<std::string>& argv) { seen = read_file(argv.back()); };
  for (bool administrator : {false, true}) {
    launcher.administrator = administrator;
    // Drops the record of the first round, so that the size check and runs[0] speak of the current
    // one.
    launcher.runs.clear();
    ASSERT_TRUE(install(kDeb).has_value());
    ASSERT_EQ(launcher.runs.size(), 1u);
    const auto& argv = launcher.runs[0];
    const std::filesystem::path deb = argv.back();
    EXPECT_EQ(argv, package_install_command(deb, administrator));
    // Checked apart from the line above, which builds its expectation with the function under test
    // and would follow a mistake in it.
    EXPECT_EQ(argv.front(), administrator ? "/usr/bin/apt-get" : "/usr/bin/pkexec");
    EXPECT_EQ(deb.filename(), "Velumo-1.0.2-installer.deb");
    EXPECT_TRUE(deb.parent_path().filename().string().starts_with("Velumo-1.0.2-updater-"));
    EXPECT_EQ(deb.parent_path().parent_path(), tmp.path());
    EXPECT_EQ(seen, kDeb);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "the folder goes once the tool has run";
  }
  // No cleanup, no exit and no shell launch after either round: the running program is left alone.
  EXPECT_EQ(cleanups, 0);
  EXPECT_TRUE(launcher.exits.empty());
  EXPECT_TRUE(launcher.shell.empty());
}

TEST_F(LinuxInstallTest, AZipGivesItsFirstTopLevelDebianPackage) {
  // The expectations sit in the callback because the unpacked file exists only while the tool
  // runs. The name inside the zip is kept, unlike a bare package, which is saved as
  // Velumo-1.0.2-installer.deb.
  launcher.on_run = [](const std::vector<std::string>& argv) {
    EXPECT_EQ(std::filesystem::path(argv.back()).filename(), "velumo_1.0.2_amd64.deb");
    EXPECT_EQ(read_file(argv.back()), kDeb);
  };
  // sub/inner.deb comes earlier in the archive but lies in a folder, so it is skipped; its content
  // "x" would show up if it were taken.
  ASSERT_TRUE(install(make_zip({{"readme.txt", "r"}, {"sub/inner.deb", "x"}, {"velumo_1.0.2_amd64.deb", kDeb},
                                {"setup.exe", "MZ"}}))
                  .has_value());
  // Also proves that the callback, and with it the expectations inside, ran at all.
  EXPECT_EQ(launcher.runs.size(), 1u);
}

TEST_F(LinuxInstallTest, RefusedPackagesAndToolFailuresLeaveTheProgramRunning) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // VELUMO.DEB holds a proper package and is still not found, since the file extension is matched
  // by case.
  const Case refused[] = {
      {"NSIS installer", "MZ\x90 installer", "invalid updater binary format"},
      {"Windows Installer", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi", 12), "invalid updater binary format"},
      {"zip of Windows installers", make_zip({{"setup.exe", "MZ"}, {"VELUMO.DEB", kDeb}}),
       "binary for the current target not found in the archive"},
  };
  for (const auto& c : refused) {
    auto r = install(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
  }
  // The refusals come before the tool is reached, so no authorisation prompt would appear for
  // them.
  EXPECT_TRUE(launcher.runs.empty());
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "a refused package leaves no folder";

  // The tool fails (the prompt was dismissed), then cannot be started at all.
  launcher.tool_result = platform::ToolOutcome{126, 0, "Error executing command as another user: Request dismissed\n"};
  auto dismissed = install(kDeb);
  ASSERT_FALSE(dismissed.has_value());
  EXPECT_EQ(dismissed.error().message,
            "the administrator's authorisation was not given (pkexec exit status 126): "
            "Error executing command as another user: Request dismissed");
  // A tool that cannot be started gives an error instead of an outcome, and its text reaches the
  // caller unchanged.
  launcher.tool_result = fail("failed to start /usr/bin/pkexec: No such file or directory");
  auto missing = install(kDeb);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "failed to start /usr/bin/pkexec: No such file or directory");
  // One run for each of the two failed installs: the fake records an attempt even when told that
  // the start fails, and nothing is retried.
  EXPECT_EQ(launcher.runs.size(), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  EXPECT_EQ(cleanups, 0);
  EXPECT_TRUE(launcher.exits.empty());
}

// A signed archive that fails after its folder was made — no Debian package in it, an entry
// that would leave the folder after others were unpacked, a cut archive — leaves nothing
// in the temporary folder: the unpacked files go with their folder.
TEST_F(LinuxInstallTest, AnArchiveThatFailsAfterUnpackingLeavesNoFolder) {
  const std::string archive = make_zip({{"readme.txt", std::string(4096, 'r')}, {"docs/a.txt", "a"}});
  // In the second row a good velumo.deb comes before the escaping entry, yet nothing is installed:
  // the whole archive has to unpack before the tool may run. The last row loses 30 bytes, which
  // takes away the zip's closing record of at least 22.
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"no Debian package", archive, "binary for the current target not found in the archive"},
      {"escaping entry after unpacked ones",
       make_zip({{"readme.txt", "r"}, {"velumo.deb", kDeb}, {"../../velumo.deb", kDeb}}),
       "invalid Zip archive: Invalid file path"},
      {"cut short", archive.substr(0, archive.size() - 30), ""},
  };
  for (const auto& c : cases) {
    auto r = install(c.bytes);
    ASSERT_FALSE(r.has_value()) << c.name;
    // An empty message means that only the failure counts, not its wording.
    if (!c.message.empty()) EXPECT_EQ(r.error().message, c.message) << c.name;
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << c.name;
  }
  EXPECT_TRUE(launcher.runs.empty());
}

}  // namespace
}  // namespace velumo::updater
