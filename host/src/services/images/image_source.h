#pragma once
// What comes before decoding: choosing the decoder by the data's signature (only the
// raster formats below are ever handed to a decoder, whatever else the system's loaders
// could read), and reading an image file's bytes with a cap. Pure apart from read(2); any
// thread.
//
// Errors:
//   "image data is empty"
//   "unsupported image format: expected PNG, JPEG, GIF, BMP, ICO or WebP"
//   "ICO directory points outside the image data"  (an icon entry past the end)
//   "ICO image has more palette colours than a bitmap can use"
//   "image file is larger than 67108864 bytes"
//   "failed to read image file: <system error text>"
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velumo::images {

inline constexpr std::size_t kMaxEncodedBytes = std::size_t{64} << 20;

// The format's loader name ("png", "jpeg", "gif", "bmp", "ico", "webp").
[[nodiscard]] Result<std::string_view> sniff_image_format(std::span<const std::uint8_t> bytes);

// Every byte of an open file, read from its current offset until its end. The descriptor
// stays open (the caller owns it).
[[nodiscard]] Result<std::vector<std::uint8_t>> read_image_file(int fd, std::size_t max_bytes = kMaxEncodedBytes);

}  // namespace velumo::images
