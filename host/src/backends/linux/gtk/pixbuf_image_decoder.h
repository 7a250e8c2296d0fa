#pragma once
// The image decoder of the GTK backend: gdk-pixbuf's loader for the format that the
// data's signature names (images::sniff_image_format). Any thread: every call uses a
// loader of its own.
#include "ports/image_decoder.h"

namespace velumo::platform {

class PixbufImageDecoder final : public ImageDecoder {
 public:
  // Errors besides the port's: the sniffing texts, gdk-pixbuf's message (GError) for data
  // it cannot read ("Image type “webp” is not supported" when that loader is missing), and
  // "the image decoder gave no picture" when the loader ends without one.
  using ImageDecoder::decode;
  [[nodiscard]] Result<images::Image> decode(std::span<const std::uint8_t> bytes, const SizeCheck& admit) const override;
};

}  // namespace velumo::platform
