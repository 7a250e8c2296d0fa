#include "services/images/image_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace velumo::images {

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
