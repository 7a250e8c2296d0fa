/*
 * Checks the way from a request URL to an asset entry in its separate stages. request_path()
 * strips the origin, query, fragment and outer slashes and decodes escapes; resolve() turns that
 * path into a table key and tries fallbacks. The parameterised cases record the result of both
 * stages, so a failure shows which one changed. Decoding and key normalisation are also tested
 * alone, since broken input there is hard to see through a fallback to /index.html.
 */
#include "assets/asset_resolver.h"

#include <gtest/gtest.h>

namespace velumo::assets {
namespace {

constexpr std::string_view kOrigin = "velumo://localhost";

// Entries have empty contents because only keys matter here. /about.html and /docs/index.html are
// needed to tell the ".html" and "/index.html" attempts from the final fallback: "index" would end
// at /index.html either way, "about" would not.
const AssetTable& fixture_table() {
  static const AssetEntry entries[] = {
      {"/index.html", {}},
      {"/assets/index-CYY2xab7.css", {}},
      {"/assets/index-DWNINB_V.js", {}},
      {"/docs/index.html", {}},
      {"/about.html", {}},
  };
  static const AssetTable table{entries};
  return table;
}

struct ResolveCase {
  std::string_view url;
  std::string_view expected_path;  // P after steps 1–5
  std::string_view expected_key;   // entry found
};

// GoogleTest finds this by argument-dependent lookup and prints the URL for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.url; }

class ResolveTest : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, FindsTheEntry) {
  const auto& c = GetParam();
  const std::string path = request_path(c.url, kOrigin);
  EXPECT_EQ(path, c.expected_path);
  const AssetEntry* entry = resolve(fixture_table(), path);
  // Fatal, because the entry is dereferenced next.
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->key, c.expected_key);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveTest,
    testing::Values(
        ResolveCase{"velumo://localhost/", "index.html", "/index.html"},
        ResolveCase{"velumo://localhost", "index.html", "/index.html"},
        ResolveCase{"velumo://localhost/index.html", "index.html", "/index.html"},
        ResolveCase{"velumo://localhost/index", "index", "/index.html"},
        ResolveCase{"velumo://localhost/assets/index-DWNINB_V.js?v=2#x", "assets/index-DWNINB_V.js",
                    "/assets/index-DWNINB_V.js"},
        ResolveCase{"velumo://localhost/%61ssets/index-CYY2xab7.css", "assets/index-CYY2xab7.css",
                    "/assets/index-CYY2xab7.css"},
        ResolveCase{"velumo://localhost/assets\\index-CYY2xab7.css", "assets\\index-CYY2xab7.css",
                    "/assets/index-CYY2xab7.css"},
        ResolveCase{"velumo://localhost/assets%5Cindex-CYY2xab7.css", "assets\\index-CYY2xab7.css",
                    "/assets/index-CYY2xab7.css"},
        ResolveCase{"velumo://localhost/assets//index-CYY2xab7.css", "assets//index-CYY2xab7.css",
                    "/assets/index-CYY2xab7.css"},
        ResolveCase{"velumo://localhost/assets/./index-CYY2xab7.css", "assets/./index-CYY2xab7.css",
                    "/assets/index-CYY2xab7.css"},
        ResolveCase{"velumo://localhost/assets/", "assets", "/index.html"},
        ResolveCase{"velumo://localhost/missing.png", "missing.png", "/index.html"},
        ResolveCase{"velumo://localhost/docs", "docs", "/docs/index.html"},
        ResolveCase{"velumo://localhost/docs/", "docs", "/docs/index.html"},
        ResolveCase{"velumo://localhost/about", "about", "/about.html"},
        ResolveCase{"velumo://localhost//index.html", "/index.html", "/index.html"},
        // ".." stays a component: it never climbs out to another entry.
        ResolveCase{"velumo://localhost/assets/../index.html", "assets/../index.html", "/index.html"},
        ResolveCase{"velumo://localhost/docs/../assets/index-DWNINB_V.js", "docs/../assets/index-DWNINB_V.js",
                    "/index.html"},
        ResolveCase{"velumo://localhost/%2e%2e/%2e%2e/etc/passwd", "../../etc/passwd", "/index.html"},
        // Another origin contributes no path.
        ResolveCase{"https://example.com/assets/index-DWNINB_V.js", "index.html", "/index.html"},
        ResolveCase{"velumo://localhostevil/assets/index-DWNINB_V.js", "index.html", "/index.html"}));

TEST(PercentDecode, ReplacesInvalidUtf8WithReplacementCharacter) {
  // A cut-off sequence that began validly becomes one U+FFFD: E2 82 could still have been
  // completed. Bytes that cannot belong together are replaced one by one: A0 may not follow ED, so
  // ED A0 80 gives three, and C0 AF gives two. Escapes without two hex digits are copied
  // unchanged.
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"%C3%A9", "\xC3\xA9"},                     // é
      {"%FF", "\xEF\xBF\xBD"},                    // lone invalid byte
      {"a%C3", "a\xEF\xBF\xBD"},                  // truncated sequence
      {"%E2%82", "\xEF\xBF\xBD"},                 // truncated 3-byte sequence → one U+FFFD
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: not UTF-8
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},     // overlong '/'
      {"%zz%4", "%zz%4"},                         // broken escapes stay as typed
      {"%2F", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode_lossy(c.in), c.out) << c.in;
}

TEST(NormaliseKey, FollowsWindowsPathRules) {
  EXPECT_EQ(normalise_key("assets\\index-CYY2xab7.css"), "/assets/index-CYY2xab7.css");
  EXPECT_EQ(normalise_key("/assets//index-CYY2xab7.css"), "/assets/index-CYY2xab7.css");
  EXPECT_EQ(normalise_key("assets/./index-CYY2xab7.css"), "/assets/index-CYY2xab7.css");
  // ".." is kept as an ordinary component, so this key matches no entry unless one is spelled that
  // way.
  EXPECT_EQ(normalise_key("a/../b"), "/a/../b");
  // Even an empty path gets the leading slash that table keys have.
  EXPECT_EQ(normalise_key(""), "/");
}

}  // namespace
}  // namespace velumo::assets
