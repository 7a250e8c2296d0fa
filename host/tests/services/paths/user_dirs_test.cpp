// Lines of user-dirs.dirs as xdg-user-dirs writes them (shell syntax), and the ones that
// name no folder.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/paths/user_dirs.h"

namespace velumo::paths {
namespace {

TEST(UserDirs, OneLine) {
  struct Case {
    std::string line;
    std::optional<std::string> folder;  // for PICTURES, home "/home/eva"
  };
  const std::vector<Case> cases = {
      {R"(XDG_PICTURES_DIR="$HOME/Obrázky")", "/home/eva/Obrázky"},
      {R"(XDG_PICTURES_DIR="/srv/pictures")", "/srv/pictures"},
      {R"(XDG_PICTURES_DIR="$HOME")", "/home/eva"},    // the home itself: switched off (the caller's rule)
      {R"(XDG_PICTURES_DIR="$HOME/")", "/home/eva/"},
      // The shell's escapes inside double quotes, undone.
      {R"(XDG_PICTURES_DIR="$HOME/say \"hi\"")", "/home/eva/say \"hi\""},
      {R"(XDG_PICTURES_DIR="$HOME/back\\slash")", "/home/eva/back\\slash"},
      {R"(XDG_PICTURES_DIR="$HOME/\$5 \`x\`")", "/home/eva/$5 `x`"},
      {R"(XDG_PICTURES_DIR="$HOME/a\b")", "/home/eva/a\\b"},  // before another character a backslash stays
      {R"(XDG_PICTURES_DIR="$HOME/a\\\"b")", "/home/eva/a\\\"b"},
      // An escaped "$" is a literal: "\$HOME/x" is the relative path "$HOME/x".
      {R"(XDG_PICTURES_DIR="\$HOME/x")", std::nullopt},
      {R"(XDG_PICTURES_DIR="$HOMEx")", std::nullopt},     // another variable to the shell
      {R"(XDG_PICTURES_DIR="$HOME/$USER")", std::nullopt},  // an expansion this reader cannot do
      {R"(XDG_PICTURES_DIR="$HOME/`id`")", std::nullopt},
      {R"(XDG_PICTURES_DIR="$HOME/a"b")", std::nullopt},  // a quote that ends the value early
      {R"(XDG_PICTURES_DIR="$HOME/a\")", std::nullopt},   // the closing quote escaped
      {R"(XDG_PICTURES_DIR="Pictures")", std::nullopt},   // relative
      {R"(XDG_PICTURES_DIR="")", std::nullopt},
      {R"(XDG_PICTURES_DIR=")", std::nullopt},
      {R"(XDG_PICTURES_DIR=$HOME/Pictures)", std::nullopt},  // unquoted
      {R"(XDG_PICTURES_DIR="$HOME/Pictures" # mine)", std::nullopt},
      {R"( XDG_PICTURES_DIR="$HOME/Pictures")", std::nullopt},  // indented
      {R"(XDG_PICTURES_DIR = "$HOME/Pictures")", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\r", std::nullopt},
      {R"(# XDG_PICTURES_DIR="$HOME/Pictures")", std::nullopt},
      {R"(XDG_MUSIC_DIR="$HOME/Hudba")", std::nullopt},    // another name
      {R"(XDG_PICTURES_DIRS="$HOME/x")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(user_dirs_line(c.line, "PICTURES", "/home/eva"), c.folder) << c.line;
}

TEST(UserDirs, TheLastLineForANameWins) {
  const std::string text =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_MUSIC_DIR=\"$HOME/Missing\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n"
      "XDG_MUSIC_DIR=\"$HOME/Hudba\"\n"
      "XDG_MUSIC_DIR=\"Relative\"\n"  // names no folder, so it does not undo the line before
      "XDG_VIDEOS_DIR=\"/srv/videa\"";  // no newline at the end
  EXPECT_EQ(user_dirs_folder(text, "MUSIC", "/home/eva"), "/home/eva/Hudba");
  EXPECT_EQ(user_dirs_folder(text, "DESKTOP", "/home/eva"), "/home/eva/Plocha");
  EXPECT_EQ(user_dirs_folder(text, "VIDEOS", "/home/eva"), "/srv/videa");
  EXPECT_EQ(user_dirs_folder(text, "PICTURES", "/home/eva"), std::nullopt);
  EXPECT_EQ(user_dirs_folder("", "MUSIC", "/home/eva"), std::nullopt);
}

}  // namespace
}  // namespace velumo::paths
