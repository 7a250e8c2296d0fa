#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/fs_scope.h"
#include "bridge/glob.h"
#include "support/files.h"

namespace velumo::bridge {
namespace {

TEST(Glob, MatchesComponentsWithTheUsualRules) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"ma*", "main", true},
      {"m?in", "main", true},
      {"/home/*/x.png", "/home/alice/x.png", true},
      {"/home/*/x.png", "/home/alice/sub/x.png", false},   // * does not cross "/"
      {"/home/?", "/home/a/", false},
      {"/home/**", "/home", true},                         // ** matches zero components
      {"/home/**", "/home/a/b/c", true},
      {"/home/**/x.png", "/home/x.png", true},
      {"/home/**/x.png", "/home/a/b/x.png", true},
      {"/home/**/x.png", "/home/a/b/y.png", false},
      {"**", "/anything/at/all", true},
      {"/home/*", "/home/.hidden", true},                  // leading dot needs no literal dot
      {"/home/a**b", "/home/aXYb", true},                  // ** inside a component is two stars
      {"/home/a**b", "/home/aX/Yb", false},
      {"/p/a[1].png", "/p/a1.png", true},                  // a class, as a glob
      {"/p/[!a]", "/p/b", true},
      {"/p/[!a]", "/p/a", false},
      {"/p/[a-c]x", "/p/bx", true},
      {"/p/[", "/p/[", true},                              // unclosed class is literal
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(Glob, ManyDoubleStarsStayFast) {
  // Each "**" used to try every split point again for every earlier one.
  std::string pattern, text;
  for (int i = 0; i < 40; ++i) pattern += "/**/a";
  pattern += "/b";
  for (int i = 0; i < 60; ++i) text += "/a";
  text += "/c";
  EXPECT_FALSE(glob_match(pattern, text));
  EXPECT_TRUE(glob_match(pattern, text.substr(0, text.size() - 1) + "b"));
}

TEST(Glob, EscapedLiteralsMatchOnlyThemselves) {
  for (const char* literal : {"/p/a[1].png", "/p/*.png", "/p/what?.png", "/p/]x["}) {
    const std::string pattern = glob_escape(literal);
    EXPECT_TRUE(glob_match(pattern, literal)) << literal;
  }
  EXPECT_FALSE(glob_match(glob_escape("/p/a[1].png"), "/p/a1.png"));
  EXPECT_FALSE(glob_match(glob_escape("/p/*.png"), "/p/x.png"));
}

class FsScopeTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::canonical(tmp_.path());
  }
  std::string at(const char* name) const { return (dir_ / name).string(); }
  test::TempFolder tmp_;
  std::filesystem::path dir_;
};

TEST_F(FsScopeTest, DefaultScopeAdmitsOnlyGrantedPaths) {
  FsScope scope({}, {});
  EXPECT_FALSE(scope.is_allowed(at("a[1].png")));
  scope.grant(at("a[1].png"));  // picked in the save dialog; does not exist yet
  EXPECT_TRUE(scope.is_allowed(at("a[1].png")));
  EXPECT_FALSE(scope.is_allowed(at("a1.png")));     // a picked "a[1].png" does not open "a1.png"
  EXPECT_FALSE(scope.is_allowed(at("beside.png")));  // nor a file beside it
  EXPECT_TRUE(scope.is_allowed(at("sub/../a[1].png")));  // the same file, spelled otherwise
}

TEST_F(FsScopeTest, LinksAreFollowedBeforeMatching) {
  std::ofstream(at("real.png")) << "x";
  std::filesystem::create_symlink(at("real.png"), at("link.png"));
  FsScope scope({}, {});
  scope.grant(at("link.png"));
  EXPECT_TRUE(scope.is_allowed(at("real.png")));  // the grant holds the canonical target
  FsScope guarded({(dir_ / "**").string()}, {(dir_ / "secret*").string()});
  std::ofstream(at("secret.txt")) << "s";
  std::filesystem::create_symlink(at("secret.txt"), at("innocent.txt"));
  EXPECT_TRUE(guarded.is_allowed(at("real.png")));
  EXPECT_FALSE(guarded.is_allowed(at("innocent.txt")));  // forbidden through the link too
}

}  // namespace
}  // namespace velumo::bridge
