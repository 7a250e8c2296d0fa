#include "services/images/image_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace velumo::images {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
  return bytes.size() >= offset + magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

}  // namespace

Result<std::string_view> sniff_image_format(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (bytes.empty()) return fail("image data is empty");
  if (starts_with(bytes, 0, "\x89PNG\r\n\x1a\n"sv)) return "png"sv;
  if (starts_with(bytes, 0, "\xff\xd8\xff"sv)) return "jpeg"sv;
  if (starts_with(bytes, 0, "GIF87a"sv) || starts_with(bytes, 0, "GIF89a"sv)) return "gif"sv;
  if (starts_with(bytes, 0, "BM"sv)) return "bmp"sv;
  if (starts_with(bytes, 0, "\0\0\1\0"sv)) return "ico"sv;
  if (starts_with(bytes, 0, "RIFF"sv) && starts_with(bytes, 8, "WEBP"sv)) return "webp"sv;
  return fail("unsupported image format: expected PNG, JPEG, GIF, BMP, ICO or WebP");
}

Result<std::vector<std::uint8_t>> read_image_file(int fd, std::size_t max_bytes) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("failed to read image file: ") + std::strerror(errno));
    }
    if (n == 0) return bytes;
    if (bytes.size() + static_cast<std::size_t>(n) > max_bytes)
      return fail("image file is larger than " + std::to_string(max_bytes) + " bytes");
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

}  // namespace velumo::images
