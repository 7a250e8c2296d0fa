#pragma once
// Choosing the decoder by the data's signature: only the raster formats below are ever
// handed to a decoder (or put on a clipboard as one), whatever else the system's loaders
// could read. Pure; any thread.
//
// Errors:
//   "image data is empty"
//   "unsupported image format: expected PNG, JPEG, GIF, BMP, ICO or WebP"
//   "ICO directory points outside the image data"  (an icon entry past the end)
//   "ICO image has more palette colours than a bitmap can use"
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"

namespace velumo::images {

// The largest encoded picture any decoder is handed (a file read, a clipboard's bytes).
inline constexpr std::size_t kMaxEncodedBytes = std::size_t{64} << 20;

// The format's loader name ("png", "jpeg", "gif", "bmp", "ico", "webp").
[[nodiscard]] Result<std::string_view> sniff_image_format(std::span<const std::uint8_t> bytes);

}  // namespace velumo::images
