// Semantic versions from manifests and the current version. Input: up to three version
// texts separated by newlines. Properties: a parsed version prints back as its input
// (the grammar is canonical) and reparses to the same value; comparison is reflexive,
// antisymmetric, transitive, and "equal" means "no field differs".
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "services/updater/semver.h"

using namespace velumo;

namespace {

std::strong_ordering reverse(std::strong_ordering o) { return 0 <=> o; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::as_text(data, size);
  std::vector<updater::Version> versions;
  for (int i = 0; i < 3; ++i) {
    auto [text, after] = fuzz::split_once(rest, '\n');
    rest = after;
    auto parsed = updater::parse_version(updater::strip_leading_v(text));
    if (!parsed) {
      FUZZ_CHECK(!parsed.error().message.empty());
      continue;
    }
    const std::string printed = parsed->to_string();
    FUZZ_CHECK(printed == updater::strip_leading_v(text));
    auto again = updater::parse_version(printed);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(!updater::versions_differ(*parsed, *again));
    FUZZ_CHECK(again->to_string() == printed);
    versions.push_back(std::move(*parsed));
  }
  for (const auto& a : versions) {
    FUZZ_CHECK(updater::compare_versions(a, a) == 0);
    for (const auto& b : versions) {
      const auto ab = updater::compare_versions(a, b);
      FUZZ_CHECK(ab == reverse(updater::compare_versions(b, a)));
      FUZZ_CHECK((ab == 0) == !updater::versions_differ(a, b));
      for (const auto& c : versions) {
        const auto bc = updater::compare_versions(b, c);
        if (ab < 0 && bc < 0) FUZZ_CHECK(updater::compare_versions(a, c) < 0);
        if (ab == 0 && bc == 0) FUZZ_CHECK(updater::compare_versions(a, c) == 0);
      }
    }
  }
  return 0;
}
