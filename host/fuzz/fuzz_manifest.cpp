// The update manifest an endpoint answers with (JSON), the package choice, and the URLs
// and dates inside it. Properties: a read manifest's URLs print as URLs that parse back
// to the same text; its date writes; choosing a package never fails for a target that
// is present.
#include <cstdint>

#include "fuzz_support.h"
#include "services/updater/manifest.h"

using namespace velumo;

namespace {

void check_url(const updater::Url& url) {
  const std::string printed = url.to_string();
  auto again = updater::parse_url(printed);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->to_string() == printed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto document = updater::parse_json_body(fuzz::as_text(data, size));
  if (!document) return 0;
  auto manifest = updater::read_manifest(*document);
  if (!manifest) {
    FUZZ_CHECK(!manifest.error().message.empty());
    return 0;
  }
  if (manifest->pub_date) FUZZ_CHECK(updater::format_rfc3339(*manifest->pub_date).has_value());
  if (manifest->package) check_url(manifest->package->url);
  if (manifest->platforms) {
    for (const auto& [key, entry] : *manifest->platforms) {
      check_url(entry.url);
      FUZZ_CHECK(updater::choose_package(*manifest, key, {}).has_value());
    }
  }
  (void)updater::choose_package(*manifest, std::nullopt, {"windows-x86_64-nsis", "windows-x86_64"});
  return 0;
}
