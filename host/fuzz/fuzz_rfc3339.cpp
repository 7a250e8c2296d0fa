// RFC 3339 dates ("pub_date" of a manifest). Properties: every parsed date can be
// written, and the written form parses back to the same value and writes the same again.
#include <cstdint>

#include "fuzz_support.h"
#include "services/updater/rfc3339.h"

using namespace velumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = updater::parse_rfc3339(fuzz::as_text(data, size));
  if (!parsed) {
    FUZZ_CHECK(!parsed.error().message.empty());
    return 0;
  }
  auto written = updater::format_rfc3339(*parsed);
  FUZZ_CHECK(written.has_value());
  auto again = updater::parse_rfc3339(*written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *parsed);
  auto rewritten = updater::format_rfc3339(*again);
  FUZZ_CHECK(rewritten.has_value() && *rewritten == *written);
  return 0;
}
