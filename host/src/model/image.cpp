/*
 * Refuses sizes no image may have and wraps the page's pixels into an Image once their byte count
 * matches the size. The size check runs first, so the expected length is computed from sides
 * already within the limits.
 */
#include "model/image.h"

#include <string>

namespace velumo::images {
namespace {
std::string dimensions(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}
}  // namespace

Result<void> check_image_size(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0)
    return fail("image width and height must be greater than 0, got " + dimensions(width, height));
  // Both limits matter: 16384 × 4096 comes to exactly 268435456 bytes and passes, while 16384 ×
  // 16384 has legal sides but needs 1 GiB and fails. The 64-bit factor keeps the product from
  // wrapping at 32 bits.
  if (width > kMaxImageSide || height > kMaxImageSide ||
      std::uint64_t{width} * height * 4 > kMaxImageBytes)
    return fail("image of " + dimensions(width, height) + " pixels is too large: at most " +
                std::to_string(kMaxImageSide) + " pixels a side and " + std::to_string(kMaxImageBytes) + " bytes");
  return {};
}

Result<Image> image_from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (auto size = check_image_size(width, height); !size) return std::unexpected(size.error());
  const std::size_t expected = std::size_t{width} * height * 4;
  if (rgba.size() != expected)
    return fail("RGBA data of a " + dimensions(width, height) + " image must be " + std::to_string(expected) +
                " bytes, got " + std::to_string(rgba.size()));
  return Image{width, height, std::move(rgba)};
}

}  // namespace velumo::images
