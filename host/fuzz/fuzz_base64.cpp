// Base64 decoding of manifest signatures and keys. Properties: whatever decodes is the
// canonical encoding of its bytes (encode(decode(x)) == x), and every byte string
// survives encode → decode.
#include <cstdint>

#include "fuzz_support.h"
#include "services/updater/base64.h"

using namespace velumo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (auto decoded = updater::base64_decode(text)) {
    FUZZ_CHECK(updater::base64_encode(std::span<const std::uint8_t>(*decoded)) == text);
  } else {
    FUZZ_CHECK(!decoded.error().message.empty());
  }
  const std::string encoded = updater::base64_encode(std::span<const std::uint8_t>(data, size));
  auto back = updater::base64_decode(encoded);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(back->size() == size && std::equal(back->begin(), back->end(), data));
  return 0;
}
