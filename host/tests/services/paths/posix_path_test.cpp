// Lexical path operations: one table per operation; each row is the text, then the answer
// or the error text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/paths/posix_path.h"

namespace velumo::paths {
namespace {

struct Row {
  std::string path;
  std::string expected;  // the answer, or the error text
  bool ok = true;
};

// The length is given because the constructor taking only a C string would stop at the NUL and
// leave "a", a valid path, and the rows expecting an error would fail.
const std::string kNul("a\0b", 3);

// Runs one operation over its rows. `F` is a template parameter so that each lambda can be passed
// as it is; the lambdas fix the call to one argument, which matters for basename with its second
// one. A failed ASSERT leaves only this helper, so the calling test goes on with its next table.
template <class F>
void check_table(const char* what, const std::vector<Row>& rows, F operation) {
  for (const auto& row : rows) {
    auto result = operation(row.path);
    if (row.ok) {
      ASSERT_TRUE(result.has_value()) << what << "(" << row.path << "): " << result.error().message;
      EXPECT_EQ(*result, row.expected) << what << "(" << row.path << ")";
    } else {
      ASSERT_FALSE(result.has_value()) << what << "(" << row.path << ") gave " << *result;
      EXPECT_EQ(result.error().message, row.expected) << what << "(" << row.path << ")";
    }
  }
}

TEST(PathsNormalize, ResolvesDotsLexically) {
  // A ".." removes the name before it, if there is one. In "a/../.." the first ".." cancels "a"
  // and the second has nothing left to cancel, so ".." remains; after a leading "/" it is dropped
  // instead. When everything cancels out, the answer is "." and not an empty text.
  check_table("normalize",
              {
                  {"/a/./b/../c", "/a/c"},
                  {"a/b/", "a/b"},
                  {"//a///b//", "/a/b"},
                  {"/", "/"},
                  {"/..", "/"},
                  {"/../a", "/a"},      // never above the root
                  {"../a/../b", "../b"},  // a relative path keeps what it cannot resolve
                  {"a/../..", ".."},
                  {"a/..", "."},
                  {".", "."},
                  {"./", "."},
                  {"a/.../b", "a/.../b"},  // "..." is a name
                  {"", "path is empty", false},
                  {kNul, "path contains a NUL character", false},
              },
              [](const std::string& p) { return normalize(p); });
}

TEST(PathsJoin, JoinsAndNormalises) {
  struct Case {
    std::vector<std::string> parts;
    std::string expected;
    bool ok = true;
  };
  // Empty parts are skipped, so "a", "", "b/" gives a/b, but a list with nothing except empty
  // parts fails like an empty list. The result is normalised after joining: /data and ../etc make
  // /data/../etc, which is /etc, so join does not keep the answer inside its first part.
  const std::vector<Case> cases = {
      {{"/home/u", "obrázky", "a.png"}, "/home/u/obrázky/a.png"},
      {{"a", "", "b/"}, "a/b"},
      {{"/data", "/etc/passwd"}, "/data/etc/passwd"},  // an absolute part does not restart
      {{"/data", "../etc"}, "/etc"},
      {{"a", ".."}, "."},
      {{}, "paths is empty", false},
      {{"", ""}, "paths is empty", false},
      {{"a", kNul}, "path contains a NUL character", false},
  };
  for (const auto& c : cases) {
    auto result = join(c.parts);
    if (c.ok) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      EXPECT_EQ(*result, c.expected);
    } else {
      ASSERT_FALSE(result.has_value()) << *result;
      EXPECT_EQ(result.error().message, c.expected);
    }
  }
}

TEST(PathsComponents, BasenameDirnameExtname) {
  // A path ending in "." or ".." or made of the root alone has no file name, which is an error,
  // and the text quotes the path as it was given. A trailing slash is ignored.
  check_table("basename",
              {
                  {"/a/b.txt", "b.txt"},
                  {"/a/b/", "b"},
                  {"b", "b"},
                  {"/a/..", "path `/a/..` has no file name", false},
                  {"/", "path `/` has no file name", false},
                  {".", "path `.` has no file name", false},
                  {"", "path is empty", false},
              },
              [](const std::string& p) { return basename(p); });
  struct Ext {
    std::string path, ext, expected;
  };
  // The second argument is cut off as plain text, with no dot implied: "index.html" without "html"
  // leaves "index.", and ".tar.gz" goes in one piece. An ending that does not match changes
  // nothing. An error would show up as "<error>", which no row expects.
  for (const auto& c : std::vector<Ext>{{"/a/b.txt", ".txt", "b"},
                                        {"/a/b.txt", ".png", "b.txt"},
                                        {"/a/.txt", ".txt", ".txt"},  // never the whole name
                                        {"index.html", "html", "index."},
                                        {"a.tar.gz", ".tar.gz", "a"}})
    EXPECT_EQ(basename(c.path, c.ext).value_or("<error>"), c.expected) << c.path << " " << c.ext;

  // Drops the last component without resolving dots: "a/.." gives "a", where normalize would give
  // ".". Repeated slashes count as one, the root is its own parent, and a single relative name has
  // the parent ".".
  check_table("dirname",
              {
                  {"/a/b", "/a"},
                  {"/a", "/"},
                  {"/", "/"},
                  {"//a", "/"},
                  {"a", "."},
                  {"a/b/", "a"},
                  {"/a//b", "/a"},
                  {"a/..", "a"},
                  {"", "path is empty", false},
              },
              [](const std::string& p) { return dirname(p); });

  // The answer runs from the last dot of the last component, dot included, so "a.tar.gz" gives
  // ".gz" and "a." gives ".". A dot that starts the name does not count. Unlike basename, ".." and
  // "/" are no error here: they have an empty extension.
  check_table("extname",
              {
                  {"a.txt", ".txt"},
                  {"/x/a.tar.gz", ".gz"},
                  {"a.", "."},
                  {".bashrc", ""},
                  {"/x/.bashrc.bak", ".bak"},
                  {"/a.d/b", ""},  // the dot of a folder is not the file's
                  {"a.png/", ".png"},
                  {"..", ""},
                  {"/", ""},
                  {"", "path is empty", false},
              },
              [](const std::string& p) { return extname(p); });
}

// The answer is a plain bool, so an empty path is simply not absolute, where the other operations
// return an error. "~" and a drive letter have no special meaning.
TEST(PathsIsAbsolute, LeadingSlashOnly) {
  EXPECT_TRUE(is_absolute("/"));
  EXPECT_TRUE(is_absolute("/a/../b"));
  EXPECT_FALSE(is_absolute("a/b"));
  EXPECT_FALSE(is_absolute("~/a"));
  EXPECT_FALSE(is_absolute("C:\\a"));
  EXPECT_FALSE(is_absolute(""));
}

}  // namespace
}  // namespace velumo::paths
