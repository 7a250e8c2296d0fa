#include "core/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "core/z85.h"

namespace velumo {

Result<std::vector<std::uint8_t>> os_random_bytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  std::size_t filled = 0;
  while (filled < count) {
    ssize_t got = getrandom(out.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("random generator failed: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return out;
}

Result<std::string> make_bridge_key() {
  VELUMO_TRY(bytes, os_random_bytes(16));
  return z85_encode(bytes);
}

}  // namespace velumo
