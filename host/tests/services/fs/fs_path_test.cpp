// Path texts of the file operations: percent-decoding, UTF-8, file URLs, "..", and the
// base folders.
#include <map>

#include <gtest/gtest.h>

#include "services/fs/fs_path.h"
#include "services/paths/folders.h"

namespace velumo::fs {
namespace {

TEST(PathText, DecodingAndUtf8) {
  EXPECT_EQ(percent_decode("%2Ftmp%2Fa%20b%5B1%5D.png"), "/tmp/a b[1].png");
  EXPECT_EQ(percent_decode("%C5%A1"), "š");
  EXPECT_EQ(percent_decode("100%"), "100%");    // not an escape: kept
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_TRUE(is_valid_utf8("obrázek ✓ 𝄞"));
  for (const std::string bad : {"\xff", "\xc5", "\xc0\xaf", "\xed\xa0\x80", "a\x80"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

TEST(PathText, UrlsAndTraversal) {
  struct Case {
    std::string text;
    std::string expected;  // the path, or the error text
    bool ok;
  };
  const std::string unsafe(kUnsafePath);
  const std::vector<Case> cases = {
      {"/tmp/a.png", "/tmp/a.png", true},
      {"relative/a.png", "relative/a.png", true},
      {"C:\\Users\\a.png", "C:\\Users\\a.png", true},  // a one-letter scheme is a drive, not a URL
      {"file:///tmp/a%20b.png", "/tmp/a b.png", true},
      {"FILE://localhost/tmp/x", "/tmp/x", true},
      {"file:///tmp/a/../b.png", "/tmp/b.png", true},  // URL dot segments are resolved, not refused
      {"file://server/share/x", "URL is not a valid path", false},
      {"https://example.com/a.png", "URL is not a valid path", false},
      {"note:1.txt", "URL is not a valid path", false},
      {"../etc/passwd", unsafe, false},
      {"/tmp/../etc/passwd", unsafe, false},
      {"/tmp/..", unsafe, false},
      {"/tmp/..a/b", "/tmp/..a/b", true},
      // An encoded "/" would turn into a separator after the dot segments were resolved.
      {"file:///tmp/x%2fdeep%2f..%2f..%2fgranted/pic.png", "URL is not a valid path", false},
      {"file:///tmp/x%2Fy.png", "URL is not a valid path", false},
      {"file:///tmp/%2f..%2fetc/passwd", "URL is not a valid path", false},
      {"file:///tmp/%2e%2e/etc/passwd", "/etc/passwd", true},  // an encoded dot segment is a dot segment
      {"file:///tmp/a%252fb.png", "/tmp/a%2fb.png", true},      // decoded once only
  };
  for (const auto& c : cases) {
    auto r = to_file_path(c.text);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    EXPECT_EQ(c.ok ? *r : r.error().message, c.expected) << c.text;
  }
}

// The environment of the base-folder tests: a home with a few user folders on disk.
platform::FolderEnvironment eva() {
  platform::FolderEnvironment e;
  e.variables = {{"HOME", "/home/eva"}, {"XDG_DATA_HOME", "/data"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}};
  e.read_file = [](const std::string& path) -> std::optional<std::string> {
    if (path != "/home/eva/.config/user-dirs.dirs") return std::nullopt;
    return "# comment\nXDG_PICTURES_DIR=\"$HOME/Obrázky\"\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\nXDG_MUSIC_DIR=\"$HOME/\"\n"
           "XDG_PUBLICSHARE_DIR=\"$HOME/Veřejné\"\nXDG_TEMPLATES_DIR=\"$HOME/Šablony\"\n";
  };
  e.is_directory = [](const std::string& path) {
    return path == "/home/eva/Obrázky" || path == "/srv/docs" || path == "/home/eva/Desktop" ||
           path == "/home/eva/Veřejné" || path == "/home/eva/Šablony";
  };
  e.identifier = "cz.qov.velumo";
  e.executable = "/opt/velumo/velumo";
  return e;
}

TEST(BaseFolders, FromTheXdgEnvironment) {
  platform::FolderEnvironment e = eva();
  const std::vector<std::pair<BaseDir, std::string>> found = {
      {BaseDir::Picture, "/home/eva/Obrázky"}, {BaseDir::Document, "/srv/docs"},
      {BaseDir::Desktop, "/home/eva/Desktop"}, {BaseDir::Data, "/data"},
      // Logs are state (XDG): under the state folder, no longer under the data folder.
      {BaseDir::AppData, "/data/cz.qov.velumo"}, {BaseDir::AppLog, "/home/eva/.local/state/cz.qov.velumo/logs"},
      {BaseDir::Config, "/home/eva/.config"}, {BaseDir::AppCache, "/home/eva/.cache/cz.qov.velumo"},
      {BaseDir::Home, "/home/eva"}, {BaseDir::Temp, "/tmp"}, {BaseDir::Resource, "/opt/velumo"},
      {BaseDir::Runtime, "/run/user/1000"}, {BaseDir::Font, "/data/fonts"},
      {BaseDir::Public, "/home/eva/Veřejné"}, {BaseDir::Template, "/home/eva/Šablony"},
      {BaseDir::LocalData, "/data"}, {BaseDir::AppLocalData, "/data/cz.qov.velumo"},
      {BaseDir::AppConfig, "/home/eva/.config/cz.qov.velumo"}, {BaseDir::Executable, "/home/eva/.local/bin"},
  };
  for (const auto& [dir, path] : found) {
    auto r = resolve_base_dir(dir, e);
    ASSERT_TRUE(r) << static_cast<int>(dir) << " " << r.error().message;
    EXPECT_EQ(*r, path);
  }
  const std::vector<std::pair<BaseDir, std::string>> missing = {
      {BaseDir::Audio, "audio"},  // "$HOME/" means not set up
      {BaseDir::Download, "download"},
      {BaseDir::Video, "video"},
  };
  for (const auto& [dir, name] : missing) {
    auto r = resolve_base_dir(dir, e);
    ASSERT_FALSE(r) << static_cast<int>(dir);
    EXPECT_EQ(r.error().message, "the " + name + " folder is not available on this system");
  }
  e.variables.erase("XDG_RUNTIME_DIR");
  EXPECT_FALSE(resolve_base_dir(BaseDir::Runtime, e));

  EXPECT_EQ(base_dir_from_code(8), BaseDir::Picture);
  EXPECT_EQ(base_dir_from_code(0), std::nullopt);
  EXPECT_EQ(base_dir_from_code(24), std::nullopt);
  EXPECT_EQ(join_base("/home/eva", "a/b.png"), "/home/eva/a/b.png");
  EXPECT_EQ(join_base("/home/eva/", "/tmp/x"), "/tmp/x");
}

// A page that writes to a base folder and reads it back through a resolved path must meet
// the same file: the folders on which the file and path operations once disagreed.
TEST(BaseFolders, AgreeWithThePathOperations) {
  platform::FolderEnvironment e = eva();
  e.variables["TMPDIR"] = "/var/tmp/eva";
  const std::vector<std::pair<BaseDir, std::string>> same = {
      {BaseDir::AppLog, "appLog"}, {BaseDir::Executable, "executable"}, {BaseDir::Temp, "temp"},
      {BaseDir::Resource, "resource"}, {BaseDir::Picture, "picture"},
  };
  for (const auto& [dir, name] : same) {
    auto base = resolve_base_dir(dir, e);
    auto resolved = paths::resolve_directory(name, e);
    ASSERT_TRUE(base && resolved) << name;
    EXPECT_EQ(*base, *resolved) << name;
  }
  EXPECT_EQ(resolve_base_dir(BaseDir::Temp, e).value_or(""), "/var/tmp/eva");
}

}  // namespace
}  // namespace velumo::fs
