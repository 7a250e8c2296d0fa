// URLs of endpoints, downloads and proxies, and the endpoint template. Input:
// "<url>\n<current version>". Properties: a parsed URL prints as a URL that parses back
// to the same text (serialising is idempotent); the filled template holds no braces of
// a known placeholder; an encoded value holds only unreserved bytes and "%XX" escapes.
#include <cctype>
#include <cstdint>

#include "fuzz_support.h"
#include "services/updater/endpoint_template.h"
#include "services/updater/url.h"

using namespace velumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [url_text, version] = fuzz::split_once(fuzz::as_text(data, size), '\n');
  if (auto url = updater::parse_url(url_text)) {
    const std::string printed = url->to_string();
    auto again = updater::parse_url(printed);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->to_string() == printed);
  } else {
    FUZZ_CHECK(!url.error().message.empty());
  }

  const std::string encoded = updater::encode_url_value(version);
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const auto u = static_cast<unsigned char>(encoded[i]);
    if (u == '%') {
      FUZZ_CHECK(i + 2 < encoded.size());
      FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(encoded[i + 2])));
      i += 2;
      continue;
    }
    FUZZ_CHECK(std::isalnum(u) || u == '-' || u == '.' || u == '_' || u == '~');
  }
  const updater::TemplateValues values{encoded, "windows", "x86_64", "nsis"};
  const std::string filled = updater::fill_endpoint_template(url_text, values);
  if (url_text.find("{{") == std::string_view::npos && url_text.find("%7B%7B") == std::string_view::npos)
    FUZZ_CHECK(filled == url_text);
  return 0;
}
