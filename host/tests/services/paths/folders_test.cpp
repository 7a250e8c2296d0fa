// Standard folders from a scratch home: XDG variables, user-dirs.dirs, the program's own
// folders, and paths resolved under them.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/paths/folders.h"
#include "support/files.h"

namespace velumo::paths {
namespace {

namespace stdfs = std::filesystem;

// Checks how a folder name becomes an absolute path, using an environment the test controls in
// place of the machine's own. The setup points HOME at a temporary folder and supplies callbacks
// that read real files and look at real directories. A test then sets variables, writes
// user-dirs.dirs or creates folders, and compares the resolved path or the error text. Whatever a
// test writes must be in place before it resolves, because the answer depends on the disk as well
// as on the variables.
class PathsFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = tmp_.path().string();
    // The folder must exist before user_dirs writes into it: an output stream does not create
    // parent folders, and the failed write would go unnoticed.
    stdfs::create_directories(home_ + "/.config");
    // HOME is the one variable set, so XDG settings of the machine running the tests have no
    // effect.
    env_.variables = {{"HOME", home_}};
    // A file that cannot be opened gives no value, which stays distinct from an empty file, whose
    // text is empty.
    env_.read_file = [](const std::string& path) -> std::optional<std::string> {
      std::ifstream in(path, std::ios::binary);
      if (!in) return std::nullopt;
      std::ostringstream text;
      text << in.rdbuf();
      return text.str();
    };
    env_.is_directory = [](const std::string& path) { return stdfs::is_directory(path); };
    // Used as text for the resource folder, which is the part before the last slash; nothing has
    // to exist there.
    env_.executable = "/opt/velumo/bin/velumo";
    env_.identifier = "cz.qov.velumo";
  }

  // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
  // text is on disk before the next lookup.
  void user_dirs(const std::string& text) { std::ofstream(home_ + "/.config/user-dirs.dirs") << text; }
  void make(const std::string& relative) { stdfs::create_directories(home_ + "/" + relative); }
  // Puts path and error into one string, so a table row can expect either.
  std::string resolved(const std::string& name) {
    auto result = resolve_directory(name, env_);
    return result ? *result : "error: " + result.error().message;
  }

  test::TempFolder tmp_;
  std::string home_;
  platform::FolderEnvironment env_;
};

TEST_F(PathsFolders, BaseFoldersFollowXdgVariables) {
  struct Case {
    std::map<std::string, std::string, std::less<>> extra;
    std::string name;
    std::string expected;  // "~" stands for the scratch home
  };
  // A trailing slash is dropped, and an empty or relative variable counts as unset. For data that
  // means the default under HOME; runtime has no default, so the same kind of value ends in an
  // error. Names are matched by case, so Home is unknown.
  const std::vector<Case> cases = {
      {{}, "home", "~"},
      {{}, "config", "~/.config"},
      {{}, "data", "~/.local/share"},
      {{}, "localData", "~/.local/share"},
      {{}, "cache", "~/.cache"},
      {{{"XDG_CONFIG_HOME", "/etc/xdg-u/"}}, "config", "/etc/xdg-u"},
      {{{"XDG_DATA_HOME", "relative/share"}}, "data", "~/.local/share"},  // relative: ignored
      {{{"XDG_CACHE_HOME", ""}}, "cache", "~/.cache"},
      {{}, "appConfig", "~/.config/cz.qov.velumo"},
      {{}, "appData", "~/.local/share/cz.qov.velumo"},
      {{}, "appLocalData", "~/.local/share/cz.qov.velumo"},
      {{}, "appCache", "~/.cache/cz.qov.velumo"},
      // Logs are state (XDG): under the state folder, in a folder of their own.
      {{}, "appLog", "~/.local/state/cz.qov.velumo/logs"},
      {{{"XDG_STATE_HOME", "/var/st"}}, "appLog", "/var/st/cz.qov.velumo/logs"},
      {{}, "runtime", "error: the runtime folder is not available on this system"},
      {{{"XDG_RUNTIME_DIR", "/run/user/1000"}}, "runtime", "/run/user/1000"},
      {{{"XDG_RUNTIME_DIR", "run/user"}}, "runtime", "error: the runtime folder is not available on this system"},
      {{}, "temp", "/tmp"},
      {{{"TMPDIR", "/var/tmp/x/"}}, "temp", "/var/tmp/x"},
      {{{"TMPDIR", "tmp"}}, "temp", "/tmp"},
      // The user's own programs (XDG), not this program's folder.
      {{}, "executable", "~/.local/bin"},
      {{{"XDG_BIN_HOME", "/opt/bin/"}}, "executable", "/opt/bin"},
      {{}, "resource", "/opt/velumo/bin"},
      {{}, "font", "~/.local/share/fonts"},  // a base folder of the file operations only
      {{{"HOME", "/home/eva/"}}, "home", "/home/eva"},
      {{}, "Home", "error: unknown folder name `Home`"},
  };
  const auto base = env_.variables;
  for (const auto& c : cases) {
    // Starts again from the plain environment, or a variable set by one row, such as HOME, would
    // change the rows after it.
    env_.variables = base;
    for (const auto& [k, v] : c.extra) env_.variables[k] = v;
    std::string expected = c.expected;
    // Cutting one character keeps the slash: ~/.cache becomes the scratch home followed by
    // /.cache.
    if (expected.starts_with('~')) expected = home_ + expected.substr(1);
    EXPECT_EQ(resolved(c.name), expected) << c.name;
  }
}

TEST_F(PathsFolders, NothingToResolveFromIsAnError) {
  env_.variables.clear();  // no HOME
  // The resource folder comes from the executable's path and not from HOME, so that path has to be
  // emptied too.
  env_.executable.clear();
  for (const std::string name : {"home", "config", "appData", "desktop", "picture", "executable", "resource"})
    EXPECT_EQ(resolved(name), "error: the " + name + " folder is not available on this system");
  // A relative HOME counts as no HOME, yet the configuration folder still resolves because its own
  // variable is absolute.
  env_.variables = {{"HOME", "relative/home"}, {"XDG_CONFIG_HOME", "/cfg"}};
  EXPECT_EQ(resolved("home"), "error: the home folder is not available on this system");
  EXPECT_EQ(resolved("appConfig"), "/cfg/cz.qov.velumo");  // needs no HOME
}

TEST_F(PathsFolders, UserFoldersComeFromUserDirsStrictly) {
  make("Obrázky");
  make("Hudba");
  make("Plocha");
  // Created so that the indented line below is refused for its form and not because the folder is
  // missing.
  make("Later");
  stdfs::create_directories(home_ + "/abs-docs");
  user_dirs(
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_PICTURES_DIR=\"$HOME/Obrázky\"\n"
      "XDG_MUSIC_DIR=\"$HOME/Hudba/\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n"
      "XDG_DOCUMENTS_DIR=\"" + home_ + "/abs-docs\"\n"
      "XDG_DOWNLOAD_DIR=\"Downloads\"\n"        // relative: not a folder
      "XDG_VIDEOS_DIR=$HOME/Videa\n"            // unquoted: not the format
      " XDG_TEMPLATES_DIR=\"$HOME/Later\"\n"    // indented: not the format
      "XDG_PUBLICSHARE_DIR=\"$HOME/Gone\"\n"    // configured, but not on disk
      "XDG_MUSIC_DIR=\"$HOME/Missing\"\n"       // a later line wins
      "XDG_MUSIC_DIR=\"$HOME/Hudba\"\n");
  const std::string off = " folder is not available on this system";
  EXPECT_EQ(resolved("picture"), home_ + "/Obrázky");
  // Three lines name this folder. The middle one points to a folder that does not exist, and the
  // last one decides.
  EXPECT_EQ(resolved("audio"), home_ + "/Hudba");
  EXPECT_EQ(resolved("desktop"), home_ + "/Plocha");
  EXPECT_EQ(resolved("document"), home_ + "/abs-docs");
  EXPECT_EQ(resolved("download"), "error: the download" + off);
  EXPECT_EQ(resolved("video"), "error: the video" + off);
  EXPECT_EQ(resolved("template"), "error: the template" + off);
  EXPECT_EQ(resolved("public"), "error: the public" + off);

  // "$HOME" itself switches a folder off, even though the home exists.
  user_dirs("XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_PICTURES_DIR=\"$HOME\"\n");
  // The trailing slash makes no difference: both spellings mean the home itself.
  EXPECT_EQ(resolved("desktop"), "error: the desktop" + off);
  EXPECT_EQ(resolved("picture"), "error: the picture" + off);
}

TEST_F(PathsFolders, DesktopFallsBackToHomeDesktopAndConfigHomeMovesTheFile) {
  // With neither a user-dirs.dirs file nor a Desktop folder on disk, there is nothing to answer
  // with.
  EXPECT_EQ(resolved("desktop"), "error: the desktop folder is not available on this system");
  make("Desktop");
  EXPECT_EQ(resolved("desktop"), home_ + "/Desktop");
  // The fallback by name belongs to the desktop; a picture folder must be configured.
  EXPECT_EQ(resolved("picture"), "error: the picture folder is not available on this system");

  make("elsewhere");
  make("P");
  std::ofstream(home_ + "/elsewhere/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/P\"\n";
  // The file is now looked for under the new configuration folder, while $HOME inside it still
  // means the scratch home.
  env_.variables["XDG_CONFIG_HOME"] = home_ + "/elsewhere";
  EXPECT_EQ(resolved("picture"), home_ + "/P");
}

TEST_F(PathsFolders, ResolvePathStaysInsideTheFolder) {
  struct Case {
    std::string directory, path, expected;
  };
  // Dots are worked out part by part: in a/./b/../c/ the single dot is dropped and the double dot
  // removes b, leaving a/c. Going back to the folder itself, as a/.. does, is allowed. a/../../x
  // climbs one step above the start and is refused.
  const std::vector<Case> cases = {
      {"appData", "history/1.png", "~/.local/share/cz.qov.velumo/history/1.png"},
      {"appData", "a/./b/../c/", "~/.local/share/cz.qov.velumo/a/c"},
      {"home", ".", "~"},
      {"home", "a/..", "~"},
      {"home", "..", "error: path `..` leaves the home folder"},
      {"appCache", "a/../../x", "error: path `a/../../x` leaves the appCache folder"},
      {"home", "/etc/passwd", "error: path `/etc/passwd` is absolute; expected a path inside the home folder"},
      {"home", "", "error: path is empty"},
      {"runtime", "a", "error: the runtime folder is not available on this system"},
  };
  for (const auto& c : cases) {
    auto result = resolve_path(c.directory, c.path, env_);
    std::string expected = c.expected;
    if (expected.starts_with('~')) expected = home_ + expected.substr(1);
    EXPECT_EQ(result ? *result : "error: " + result.error().message, expected) << c.directory << " " << c.path;
  }
  // The folder is the root itself, whose path already ends in a slash, so joining must not add
  // another.
  env_.variables["TMPDIR"] = "/";
  EXPECT_EQ(resolve_path("temp", "a", env_).value_or("<error>"), "/a");  // no "//a"
}

}  // namespace
}  // namespace velumo::paths
