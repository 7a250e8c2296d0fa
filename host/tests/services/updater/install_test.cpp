/*
 * Follows a package from its first bytes to the installer's command line: recognising the kind,
 * quoting arguments, unpacking a zip, making the update folder, and finally install_package, which
 * joins these steps. The InstallTest fixture replaces the process launcher with a recording fake,
 * so starts and exits can be inspected while the test keeps running. On success the clean-up hook
 * runs once, the installer is launched and exit code 0 is requested. On failure none of these
 * happens and the update's folder is removed.
 */
#include "services/updater/install.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "services/updater/zip_extract.h"
#include "support/fake_launcher.h"
#include "support/files.h"
#include "support/system_files.h"

namespace velumo::updater {
namespace {

using test::bytes_of;
using test::read_file;
using test::FakeLauncher;
using test::make_zip;
using test::TempFolder;
using test::system_files;

// Counts files and folders at any depth, so 0 means that not even an empty folder was left behind.
std::size_t count_entries(const std::filesystem::path& p) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::recursive_directory_iterator(p)) ++n;
  return n;
}

TEST(InstallerKindTest, RecognisedFromFirstBytes) {
  // The kind is decided by content alone, never by a file name. MZ needs just two bytes, while the
  // zip and MSI signatures need eight: the same MSI bytes cut to seven are refused.
  const std::pair<std::string, std::optional<PackageKind>> cases[] = {
      {std::string("PK\x03\x04rest", 8), PackageKind::kZip},
      {std::string("PK\x05\x06rest", 8), PackageKind::kZip},
      {std::string("PK\x07\x08rest", 8), PackageKind::kZip},
      {std::string("PK00PK\x03\x04", 8), PackageKind::kZip},
      {std::string("PK\x03\x04", 4), std::nullopt},  // a zip signature needs 8 bytes
      {"MZ", PackageKind::kNsis},
      {"MZ anything", PackageKind::kNsis},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), PackageKind::kMsi},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A", 7), std::nullopt},
      {"M", std::nullopt},
      {"", std::nullopt},
      {"#!/bin/sh\necho", std::nullopt},
      {"mz lower case", std::nullopt},
  };
  for (const auto& [bytes, kind] : cases) {
    // The platform is an argument, so the Windows rules are tested whatever system runs the tests.
    auto r = detect_package_kind(bytes_of(bytes), Platform::kWindows);
    if (kind) {
      ASSERT_TRUE(r.has_value()) << bytes;
      EXPECT_EQ(*r, *kind) << bytes;
    } else {
      ASSERT_FALSE(r.has_value()) << bytes;
      EXPECT_EQ(r.error().message, "invalid updater binary format");
    }
  }
}

TEST(InstallerCommandTest, NsisQuoting) {
  const std::pair<const char*, const char*> cases[] = {
      {"a", "a"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {"--path=C:/x", R"("--path=C:/x")"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(a\\"b)", R"(a\\\\\"b)"},
      {R"(x"y)", R"(x\"y)"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quote_nsis_argument(in), out) << in;
}

TEST(InstallerCommandTest, MsiLaunchArgumentEscaping) {
  // The result is placed inside the quoted LAUNCHAPPARGS value, so each quote that wraps an
  // argument is written twice, and a quote within the argument becomes four. An empty argument is
  // therefore four quotes: a doubled opening and a doubled closing one. For an option that starts
  // with a dash, only the part after the first equals sign is wrapped, as in -x=a=b c; without the
  // dash the whole argument is.
  const std::pair<const char*, const char*> cases[] = {
      {"", R"("""")"},
      {"plain", "plain"},
      {"a=b", "a=b"},
      {"a b", R"(""a b"")"},
      {"a\tb", "\"\"a\tb\"\""},
      {R"(say"hi)", R"(""say""""hi"")"},
      {"--name=two words", R"(--name=""two words"")"},
      {"-x=a=b c", R"(-x=""a=b c"")"},
      {"x=two words", R"(""x=two words"")"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(escape_msi_launch_argument(in), out) << in;
}

TEST(InstallerCommandTest, CommandLinesPerMode) {
  EXPECT_EQ(join_parameters(nsis_arguments(InstallMode::kPassive, {}, {})), "/P /R /UPDATE /ARGS");
  // The program's arguments are quoted, but the extra installer argument is passed on as it is and
  // comes last. NSIS requires this of /D=, which must be the final parameter and unquoted even
  // when the path has spaces.
  EXPECT_EQ(join_parameters(nsis_arguments(InstallMode::kQuiet, {"a", "b c", "d/e"}, {"/D=C:\\x y"})),
            R"(/S /R /UPDATE /ARGS a "b c" "d/e" /D=C:\x y)");
  EXPECT_EQ(join_parameters(nsis_arguments(InstallMode::kBasicUi, {"a"}, {})), "/UPDATE /ARGS a");

  EXPECT_EQ(join_parameters(msi_arguments(InstallMode::kPassive, R"(C:\T\V-1.0.2-installer.msi)", {}, {})),
            R"(/i "C:\T\V-1.0.2-installer.msi" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
  // For MSI the extra arguments come before the two launch properties, so nothing follows
  // LAUNCHAPPARGS.
  EXPECT_EQ(join_parameters(msi_arguments(InstallMode::kBasicUi, "p.msi", {"a", "b c"}, {"X=1"})),
            R"(/i "p.msi" /qb+ /promptrestart X=1 AUTOLAUNCHAPP=True LAUNCHAPPARGS="a ""b c""")");
  // Index 2 is the interface switch, after /i and the quoted package path.
  EXPECT_EQ(msi_arguments(InstallMode::kQuiet, "p.msi", {}, {})[2], "/quiet");

  // A known system root gives a full path; without one the bare name is left for the system to
  // look up.
  EXPECT_EQ(msiexec_program(std::string("C:\\Windows")), "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_EQ(msiexec_program(std::nullopt), "msiexec.exe");
}

TEST(ZipTest, EntryNameSafety) {
  // Two dots are refused only as a whole path component, so ..a and a.. are ordinary names.
  for (const char* ok : {"setup.exe", "dir/setup.exe", "a/b/c", "..a/b", "a../b", "dir/"}) {
    EXPECT_TRUE(is_safe_entry_name(ok)) << ok;
  }
  // Backslashes count as separators and a drive prefix is refused even without a slash, because
  // the archive is unpacked on Windows while these tests may run elsewhere.
  for (const char* bad : {"", "../evil.exe", "a/../../evil", "/etc/passwd", "\\evil", "..\\evil.exe", "a\\..\\..\\x",
                          "C:evil", "C:\\Windows\\evil.exe", ".."}) {
    EXPECT_FALSE(is_safe_entry_name(bad)) << bad;
  }
}

TEST(ZipTest, UnsafeArchiveWritesNothing) {
  TempFolder tmp;
  // The good entry comes first on purpose: nothing being written shows that all names are checked
  // before the first file is made.
  auto zip = make_zip({{"readme.txt", "first"}, {"../escaped.exe", "MZ"}});
  auto r = extract_zip(*system_files(), bytes_of(zip), tmp.path());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "invalid Zip archive: Invalid file path");
  EXPECT_EQ(count_entries(tmp.path()), 0u);
  EXPECT_FALSE(std::filesystem::exists(tmp.path().parent_path() / "escaped.exe"));
}

TEST(ZipTest, ExtractsNestedEntries) {
  TempFolder tmp;
  // docs/ has an entry of its own but bin/ has none, so missing parent folders must be made from
  // the file's path.
  auto zip = make_zip({{"docs/", ""}, {"docs/readme.txt", "hello"}, {"bin/tool.exe", "MZtool"}});
  ASSERT_TRUE(extract_zip(*system_files(), bytes_of(zip), tmp.path()).has_value());
  EXPECT_EQ(read_file(tmp.path() / "docs" / "readme.txt"), "hello");
  EXPECT_EQ(read_file(tmp.path() / "bin" / "tool.exe"), "MZtool");
}

TEST(ZipTest, CorruptArchive) {
  TempFolder tmp;
  auto zip = make_zip({{"setup.exe", std::string(2000, 'x')}});
  // A zip keeps its directory at the end, so cutting off the second half removes what a reader
  // needs to find the entries.
  zip.resize(zip.size() / 2);
  auto r = extract_zip(*system_files(), bytes_of(zip), tmp.path());
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message.starts_with("invalid Zip archive: ")) << r.error().message;
}

// Every failure to make or write a file names the path and the system's reason. Root
// ignores read-only folders, so the faults come from /dev/full (every write: "No space
// left on device") and from a path below a regular file ("Not a directory").
TEST(FileErrorTest, MakingAndWritingFilesGiveTheSystemsReason) {
  TempFolder tmp;
  const auto plain = tmp.path() / "plain";
  std::ofstream(plain) << "x";

  auto folder = make_update_folder(plain, "Velumo", "1.0.2");
  ASSERT_FALSE(folder.has_value());
  const std::string prefix = "failed to create " + (plain / "Velumo-1.0.2-updater-").string();
  EXPECT_TRUE(folder.error().message.starts_with(prefix)) << folder.error().message;
  EXPECT_TRUE(folder.error().message.ends_with(": Not a directory")) << folder.error().message;

  // The first case unpacks an entry called full into /dev, so the write goes to the device. In the
  // others the target is a regular file. The path in the message is the folder that could not be
  // made: a top-level entry needs only the target itself, so there the message names plain.
  const struct {
    std::string zip;
    std::filesystem::path into;
    std::string message;
  } cases[] = {
      {make_zip({{"full", std::string(100000, 'x')}}), "/dev", "failed to write /dev/full: No space left on device"},
      {make_zip({{"bin/setup.exe", "MZ"}}), plain, "failed to create " + (plain / "bin").string() + ": Not a directory"},
      {make_zip({{"docs/", ""}}), plain, "failed to create " + (plain / "docs/").string() + ": Not a directory"},
      {make_zip({{"setup.exe", "MZ"}}), plain, "failed to create " + plain.string() + ": Not a directory"},
  };
  for (const auto& c : cases) {
    auto r = extract_zip(*system_files(), bytes_of(c.zip), c.into);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message, c.message);
  }
}

// Packages are written to a folder of their own, so anything counted in tmp was made by
// install_package. launcher must stay declared before exit, which is built from it, since members
// are initialised in declaration order.
class InstallTest : public ::testing::Test {
 protected:
  TempFolder tmp;
  FakeLauncher launcher;
  process::ExitController exit{launcher, {"/opt/velumo/velumo", "a", "b c"}};
  int cleanups = 0;
  PendingUpdate pending;
  TempFolder packages;
  int package_count = 0;

  // The package as a downloaded file (outside the temporary folder under test).
  std::filesystem::path package_file(const std::string& bytes) {
    // The counter gives each package its own file, so a test can install several in a row.
    auto path = packages.path() / ("package-" + std::to_string(++package_count));
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  void SetUp() override {
    exit.set_cleanup_hook([this] { ++cleanups; });
    pending.version = *parse_version("1.0.2");
    // The first argument is the program's own path. It is not handed to the installer: the command
    // lines below carry only what follows it.
    pending.args = exit.startup_args();
  }
};

TEST_F(InstallTest, BareNsisInstaller) {
  auto r = install_package(package_file("MZ installer"), pending, "Velumo", *system_files(), tmp.path(), exit);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(launcher.shell.size(), 1u);
  const auto& cmd = launcher.shell[0];
  // cmd is what the launcher was asked to start; the update folder is found from it, because its
  // name ends in six characters not known beforehand.
  std::filesystem::path installer = cmd.file;
  const std::string folder = installer.parent_path().filename().string();
  EXPECT_TRUE(folder.starts_with("Velumo-1.0.2-updater-")) << folder;
  EXPECT_EQ(folder.size(), std::string("Velumo-1.0.2-updater-").size() + 6);
  EXPECT_EQ(installer.filename(), "Velumo-1.0.2-installer.exe");
  EXPECT_EQ(read_file(installer), "MZ installer");
  // The pending update sets no install mode, so these are the passive switches.
  EXPECT_EQ(cmd.parameters, R"(/P /R /UPDATE /ARGS a "b c")");
  EXPECT_EQ(cmd.verb, "open");
  EXPECT_EQ(cmd.show, 5);
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(launcher.exits, std::vector<int>{0});
  // The mask keeps just the permission bits. The folder is open to its owner alone.
  EXPECT_EQ(std::filesystem::status(installer.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

TEST_F(InstallTest, BareMsiUsesSystemRootMsiexec) {
  launcher.env["SYSTEMROOT"] = "C:\\Windows";
  // With nothing after the program path, LAUNCHAPPARGS comes out empty.
  pending.args = {"/opt/velumo/velumo"};
  // Eight signature bytes plus the four of " msi" make the length of 12.
  auto msi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi", 12);
  ASSERT_TRUE(install_package(package_file(msi), pending, "Velumo", *system_files(), tmp.path(), exit).has_value());
  const auto& cmd = launcher.shell.at(0);
  EXPECT_EQ(cmd.file, "C:\\Windows\\System32\\msiexec.exe");
  EXPECT_TRUE(cmd.parameters.starts_with("/i \"")) << cmd.parameters;
  EXPECT_TRUE(cmd.parameters.ends_with(
      "Velumo-1.0.2-installer.msi\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""))
      << cmd.parameters;
}

TEST_F(InstallTest, ZipPicksTheTopLevelInstaller) {
  // The nested executable comes before the top-level one, so simply taking the first .exe in the
  // archive would pick the wrong file.
  auto zip = make_zip({{"readme.txt", "r"}, {"sub/inner.exe", "MZinner"}, {"Velumo_1.0.2_x64-setup.exe", "MZsetup"}});
  ASSERT_TRUE(install_package(package_file(zip), pending, "Velumo", *system_files(), tmp.path(), exit).has_value());
  const auto& cmd = launcher.shell.at(0);
  // An installer from a zip keeps its own name; only a bare package is named after the product and
  // version.
  EXPECT_EQ(std::filesystem::path(cmd.file).filename(), "Velumo_1.0.2_x64-setup.exe");
  EXPECT_EQ(read_file(cmd.file), "MZsetup");
}

TEST_F(InstallTest, FailuresBeforeTheCleanUpKeepTheProgramRunning) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // The cases stop at different stages: the first at recognising the kind, the next two after
  // unpacking, when no top-level name ends in lower-case .exe, and the last while the entry names
  // are checked.
  const Case cases[] = {
      {"unknown format", "#!/bin/sh", "invalid updater binary format"},
      {"upper-case extension", make_zip({{"SETUP.EXE", "MZ"}}),
       "binary for the current target not found in the archive"},
      {"installer only in a sub-folder", make_zip({{"sub/setup.exe", "MZ"}}),
       "binary for the current target not found in the archive"},
      {"escaping entry", make_zip({{"setup.exe", "MZ"}, {"../../x.exe", "MZ"}}), "invalid Zip archive: Invalid file path"},
  };
  for (const auto& c : cases) {
    auto r = install_package(package_file(c.bytes), pending, "Velumo", *system_files(), tmp.path(), exit);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
    EXPECT_EQ(count_entries(tmp.path()), 0u) << c.name << ": the update's folder goes with the failure";
  }
  // Checked after the loop, so it covers all the cases together: the clean-up hook must not run
  // until the installer is ready, as the program carries on after a failure.
  EXPECT_EQ(cleanups, 0);
  EXPECT_TRUE(launcher.shell.empty());
  EXPECT_TRUE(launcher.exits.empty());
}

TEST_F(InstallTest, InstallerThatCannotStartHereLeavesNothingAndKeepsRunning) {
  // The refusal has to surface before the clean-up hook runs, even though the installer file is
  // already in place by then. Both a bare and a zipped installer are tried.
  launcher.refuse_shell = "cannot start it here";
  for (const std::string& bytes : {std::string("MZ installer"), make_zip({{"setup.exe", "MZsetup"}})}) {
    auto r = install_package(package_file(bytes), pending, "Velumo", *system_files(), tmp.path(), exit);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "cannot start it here");
  }
  EXPECT_EQ(count_entries(tmp.path()), 0u);
  EXPECT_EQ(cleanups, 0);
  EXPECT_TRUE(launcher.shell.empty());
  EXPECT_TRUE(launcher.exits.empty());
}

TEST_F(InstallTest, UnknownFormatMakesNoFolder) {
  ASSERT_FALSE(install_package(package_file("#!/bin/sh"), pending, "Velumo", *system_files(), tmp.path(), exit).has_value());
  EXPECT_EQ(count_entries(tmp.path()), 0u);
}

TEST(UpdateFolderTest, NamesAreFreshEachTime) {
  TempFolder tmp;
  auto a = make_update_folder(tmp.path(), "Velumo", "1.0.2");
  auto b = make_update_folder(tmp.path(), "Velumo", "1.0.2");
  // Both must have succeeded before either is dereferenced below.
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  const std::string name = a->filename().string();
  const std::string suffix = name.substr(name.size() - 6);
  // The cast is needed because isalnum is undefined for negative char values.
  EXPECT_TRUE(std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
}

}  // namespace
}  // namespace velumo::updater
