#pragma once
// Port: turning encoded image bytes (PNG, JPEG, GIF, BMP, ICO, WebP) into an RGBA image.
// The GTK backend decodes with gdk-pixbuf (backends/linux/gtk/pixbuf_image_decoder.cpp); a
// Windows backend would use WIC. Any thread; a decoder keeps no state between calls.
#include <cstdint>
#include <functional>
#include <span>

#include "core/result.h"
#include "model/image.h"

namespace velumo::platform {

class ImageDecoder {
 public:
  // Asked with the picture's size once its header is read, before its pixels are
  // allocated; an error stops the decode and is what the decode fails with.
  using SizeCheck = std::function<Result<void>(std::uint32_t width, std::uint32_t height)>;

  virtual ~ImageDecoder() = default;
  // The first frame of the image. Fails with the decoder's own error text for corrupt or
  // truncated data, and with the texts of images::check_image_size (then of `admit`, when
  // given) for a picture that is too large, before its pixels are allocated.
  [[nodiscard]] virtual Result<images::Image> decode(std::span<const std::uint8_t> bytes,
                                                     const SizeCheck& admit) const = 0;
  [[nodiscard]] Result<images::Image> decode(std::span<const std::uint8_t> bytes) const { return decode(bytes, {}); }
};

}  // namespace velumo::platform
