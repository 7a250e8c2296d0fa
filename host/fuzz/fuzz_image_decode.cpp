// The image decoder on untrusted bytes (imageFromBytes, imageFromPath). Properties: no
// crash, no hang, no allocation past the caps; a decoded image has exactly width × height
// × 4 bytes within the caps, and a refusal has a text.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "backends/linux/gtk/pixbuf_image_decoder.h"

using namespace velumo;

namespace {
const platform::PixbufImageDecoder kDecoder;
}  // namespace

// gdk-pixbuf loads each format's module once and keeps it: load them before the first
// input so that this start-up state is not taken for a leak of one input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::vector<std::vector<std::uint8_t>> warm = {
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, {0xff, 0xd8, 0xff}, {'G', 'I', 'F', '8', '9', 'a'},
      {'B', 'M'}, {0, 0, 1, 0}, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}};
  for (const auto& bytes : warm) (void)kDecoder.decode(bytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = kDecoder.decode(std::span<const std::uint8_t>(data, size));
  if (image) {
    FUZZ_CHECK(images::check_image_size(image->width, image->height).has_value());
    FUZZ_CHECK(image->rgba.size() == std::size_t{image->width} * image->height * 4);
  } else {
    FUZZ_CHECK(!image.error().message.empty());
  }
  return 0;
}
