#include "backends/windows/net/redirect_url.h"

#include <gtest/gtest.h>

namespace velumo::platform {
namespace {

TEST(RedirectLocation, ResolvesEveryFormAgainstTheUrlThatAnswered) {
  struct Row {
    const char* base;
    const char* location;
    const char* resolved;
  };
  const Row rows[] = {
      {"https://a.example/x/y?q=1", "https://b.example:8443/p?r", "https://b.example:8443/p?r"},
      {"https://a.example/x/y", "HTTP://b.example", "http://b.example/"},
      {"https://a.example/x/y", "//c.example/z", "https://c.example/z"},
      {"https://a.example/x/y?q", "/root", "https://a.example/root"},
      {"https://a.example/x/y?q", "sibling?s=2", "https://a.example/x/sibling?s=2"},
      {"https://a.example/x/y/", "../up", "https://a.example/x/up"},
      {"https://a.example/x/y", "../../../../top", "https://a.example/top"},
      {"https://a.example/x/./y", "./", "https://a.example/x/"},
      {"https://a.example/x/y?q=1", "?q=2", "https://a.example/x/y?q=2"},
      {"https://a.example/x/y?q=1#f", "", "https://a.example/x/y?q=1"},
      {"https://a.example", "z", "https://a.example/z"},
      {"https://a.example/p", "/a b/č#frag", "https://a.example/a%20b/%C4%8D"},
      {"https://a.example/p", "file:///etc/hostname", "file:///etc/hostname"},
  };
  for (const auto& row : rows) {
    auto resolved = resolve_location(row.base, row.location);
    ASSERT_TRUE(resolved.has_value()) << row.location << ": " << resolved.error().message;
    EXPECT_EQ(*resolved, row.resolved) << row.base << " + " << row.location;
  }
}

TEST(RedirectLocation, ALocationWithoutAHostIsRefused) {
  EXPECT_EQ(resolve_location("https://a.example/", "https:///nohost").error().message,
            "invalid redirect location `https:///nohost`");
  EXPECT_EQ(resolve_location("https://a.example/", "//").error().message, "invalid redirect location `//`");
  EXPECT_FALSE(resolve_location("/relative/base", "x").has_value());
}

TEST(RedirectLocation, OriginsAndSchemes) {
  EXPECT_TRUE(same_origin("https://A.example:8443/x", "https://a.example:8443/y?z"));
  EXPECT_FALSE(same_origin("https://a.example/x", "https://a.example:8443/x"));
  EXPECT_FALSE(same_origin("https://a.example/x", "http://a.example/x"));
  EXPECT_FALSE(same_origin("https://a.example/x", "https://b.example/x"));
  EXPECT_EQ(url_scheme("HTTPS://a.example"), "https");
  EXPECT_EQ(url_scheme("file:///etc"), "file");
  EXPECT_EQ(url_scheme("no-scheme/here"), "");
}

}  // namespace
}  // namespace velumo::platform
