/*
 * Checks how the URL parser normalises or refuses its input, and how an endpoint template is
 * filled with values after parsing. The two belong together, since the parser rewrites the
 * template's braces in a path but leaves them alone in a query.
 */
#include "services/updater/url.h"

#include <gtest/gtest.h>

#include "services/updater/endpoint_template.h"

namespace velumo::updater {
namespace {

TEST(UrlTest, NormalisesLikeABrowser) {
  // A port is dropped only when it is the scheme's default: 443 for https and 80 for http, but not
  // 8443. In /a/./b/../c the dot goes away and `..` takes `b` with it, which leaves /a/c. The
  // socks5 address gets no slash at its end, unlike the https one without a path.
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.qov.cz/version/{{target}}/{{arch}}/{{current_version}}",
       "https://api.qov.cz/version/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D"},
      {"https://h/v?t={{target}}&v={{current_version}}", "https://h/v?t={{target}}&v={{current_version}}"},
      {"HTTPS://API.Example.COM:443", "https://api.example.com/"},
      {"https://h:8443/a/./b/../c", "https://h:8443/a/c"},
      {"http://h:80/x y", "http://h/x%20y"},
      {"https://user:pa ss@h/", "https://user:pa%20ss@h/"},
      {"https://[::1]:8443/p#frag ment", "https://[::1]:8443/p#frag%20ment"},
      {"socks5://proxy:1080", "socks5://proxy:1080"},
      {"  https://h/p\t\n  ", "https://h/p"},
  };
  for (const auto& [in, out] : cases) {
    auto url = parse_url(in);
    ASSERT_TRUE(url.has_value()) << in << ": " << url.error().message;
    EXPECT_EQ(url->to_string(), out) << in;
  }
}

TEST(UrlTest, Errors) {
  // 99999 is above the highest port, 65535. A host with letters outside ASCII is refused, not
  // converted.
  const std::pair<const char*, const char*> cases[] = {
      {"", "relative URL without a base"},
      {"/version/1", "relative URL without a base"},
      {"api.qov.cz/version", "relative URL without a base"},
      {"https:///path", "empty host"},
      {"https://h:99999/", "invalid port number"},
      {"https://h:8x/", "invalid port number"},
      {"https://h^st/", "invalid domain character"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://příklad.cz/", "invalid international domain name"},
  };
  for (const auto& [in, message] : cases) {
    auto url = parse_url(in);
    ASSERT_FALSE(url.has_value()) << in;
    EXPECT_EQ(url.error().message, message) << in;
  }
}

TEST(EndpointTemplateTest, FillsBothSpellingsAndEncodesTheVersion) {
  // The plus sign is the case of interest: in a query it can be read as a space, so it must arrive
  // as %2B.
  TemplateValues values{"1.0.1+build.5", "windows", "x86_64", "nsis"};
  auto path_form = parse_url("https://h/version/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}");
  ASSERT_TRUE(path_form);
  EXPECT_EQ(fill_endpoint_template(path_form->to_string(), values),
            "https://h/version/windows/x86_64/1.0.1%2Bbuild.5/nsis");
  auto query_form = parse_url("https://h/v?t={{target}}&a={{arch}}&v={{current_version}}&b={{bundle_type}}");
  ASSERT_TRUE(query_form);
  EXPECT_EQ(fill_endpoint_template(query_form->to_string(), values),
            "https://h/v?t=windows&a=x86_64&v=1.0.1%2Bbuild.5&b=nsis");
}

TEST(EndpointTemplateTest, ValueEncodingSet) {
  EXPECT_EQ(encode_url_value("1.0.1"), "1.0.1");
  EXPECT_EQ(encode_url_value("1.0.1-rc.1+a-b"), "1.0.1-rc.1%2Ba-b");
  // The length counts bytes: a, two control bytes, the two bytes of é, a space and a slash make 7.
  // Each byte is encoded by itself, so é gives %C3%A9.
  EXPECT_EQ(encode_url_value(std::string("a\x01\x7f\xc3\xa9 /", 7)), "a%01%7F%C3%A9%20%2F");
  EXPECT_EQ(encode_url_value("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(encode_url_value("?#%&=\\:@!$'()*,;[]{}|^\"<>`"),
            "%3F%23%25%26%3D%5C%3A%40%21%24%27%28%29%2A%2C%3B%5B%5D%7B%7D%7C%5E%22%3C%3E%60");
}

}  // namespace
}  // namespace velumo::updater
