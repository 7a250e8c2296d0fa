#pragma once
// An image the page has made or decoded: straight-alpha RGBA, 8 bits a channel, rows top
// to bottom without padding. Its size is capped so that a page cannot make the host
// allocate gigabytes: at most kMaxImageSide pixels a side and kMaxImageBytes of pixels.
// Pure; any thread.
//
// Errors:
//   "image width and height must be greater than 0, got WxH"
//   "image of WxH pixels is too large: at most 16384 pixels a side and 268435456 bytes"
//   "RGBA data of a WxH image must be N bytes, got M"
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/result.h"

namespace velumo::images {

inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::size_t kMaxImageBytes = std::size_t{256} << 20;  // 8192 × 8192 × 4

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width × height × 4 bytes
};

// Whether an image of this size may be made; a decoder asks before it allocates.
[[nodiscard]] Result<void> check_image_size(std::uint32_t width, std::uint32_t height);

// An image from the page's pixels, size checked before the length.
[[nodiscard]] Result<Image> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

}  // namespace velumo::images
