/*
 * Reads an open file in 64 KiB pieces into one vector until a read returns zero bytes, and fails
 * on a read error or an oversized file.
 */
#include "services/images/image_source.h"

#include <string>

namespace velumo::images {

Result<std::vector<std::uint8_t>> read_image_file(platform::FileHandle& file, std::size_t max_bytes) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    auto n = file.read(chunk);
    if (!n) return fail("failed to read image file: " + n.error().message());
    if (*n == 0) return bytes;
    // Tested before the append, so the vector stays within max_bytes; a file of exactly that size
    // passes.
    if (bytes.size() + *n > max_bytes) return fail("image file is larger than " + std::to_string(max_bytes) + " bytes");
    bytes.insert(bytes.end(), chunk, chunk + *n);
  }
}

}  // namespace velumo::images
