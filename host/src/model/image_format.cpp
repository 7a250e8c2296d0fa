#include "model/image_format.h"

#include <algorithm>

namespace velumo::images {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

// gdk-pixbuf's ICO loader grows its header buffer to an entry's offset, and then by the
// bitmap's colour count, before it reads any further; values near 4 GiB cost that much
// memory. So every entry must lie inside the data and name at most 256 colours.
Result<void> check_ico_directory(std::span<const std::uint8_t> bytes) {
  const auto bad = [] { return fail("ICO directory points outside the image data"); };
  if (bytes.size() < 6) return bad();
  const std::size_t count = little_endian(bytes, 4, 2);
  const std::size_t directory_end = 6 + 16 * count;
  if (count == 0 || directory_end > bytes.size()) return bad();
  for (std::size_t entry = 6; entry < directory_end; entry += 16) {
    const std::uint64_t size = little_endian(bytes, entry + 8, 4);
    const std::uint64_t offset = little_endian(bytes, entry + 12, 4);
    if (offset < directory_end || offset + size > bytes.size()) return bad();
    // A bitmap entry's colour count sizes another buffer: no more than a palette holds.
    // (The loader reads the bitmap header whatever the entry's size says.)
    if (starts_with(bytes, offset, "\x89PNG")) continue;
    if (offset + 40 > bytes.size()) return bad();
    if (little_endian(bytes, offset + 32, 4) > 256)
      return fail("ICO image has more palette colours than a bitmap can use");
  }
  return {};
}

}  // namespace

Result<std::string_view> sniff_image_format(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (bytes.empty()) return fail("image data is empty");
  if (starts_with(bytes, 0, "\x89PNG\r\n\x1a\n"sv)) return "png"sv;
  if (starts_with(bytes, 0, "\xff\xd8\xff"sv)) return "jpeg"sv;
  if (starts_with(bytes, 0, "GIF87a"sv) || starts_with(bytes, 0, "GIF89a"sv)) return "gif"sv;
  if (starts_with(bytes, 0, "BM"sv)) return "bmp"sv;
  if (starts_with(bytes, 0, "\0\0\1\0"sv)) {
    if (auto directory = check_ico_directory(bytes); !directory) return std::unexpected(directory.error());
    return "ico"sv;
  }
  if (starts_with(bytes, 0, "RIFF"sv) && starts_with(bytes, 8, "WEBP"sv)) return "webp"sv;
  return fail("unsupported image format: expected PNG, JPEG, GIF, BMP, ICO or WebP");
}

}  // namespace velumo::images
