#include "core/random.h"

#include <exception>
#include <random>

#include "core/z85.h"

namespace velumo {
namespace {

// The operating system's generator, named by its token in libstdc++'s random_device. Not
// "default": that token takes the CPU's RDSEED or RDRAND instruction first wherever the
// processor has one, the system's generator only after. The tokens each library build
// knows are announced by its configuration macros (bits/c++config.h):
#if defined(_GLIBCXX_USE_CRT_RAND_S)
// mingw-w64: rand_s, the C runtime's call of RtlGenRandom.
constexpr const char* kSystemGenerator = "rand_s";
#elif defined(_GLIBCXX_HAVE_GETENTROPY)
// glibc: getentropy, the getrandom system call, which waits once at boot until the
// kernel's generator is seeded and never after.
constexpr const char* kSystemGenerator = "getentropy";
#else
#error "this standard library offers random_device no token of the system's generator"
#endif

}  // namespace

Result<std::vector<std::uint8_t>> os_random_bytes(std::size_t count) {
  std::vector<std::uint8_t> out(count);
  try {
    std::random_device generator(kSystemGenerator);
    std::size_t filled = 0;
    while (filled < count) {
      auto value = generator();
      for (std::size_t i = 0; i < sizeof value && filled < count; ++i, value >>= 8)
        out[filled++] = static_cast<std::uint8_t>(value);
    }
  } catch (const std::exception& e) {
    return fail(std::string("random generator failed: ") + e.what());
  }
  return out;
}

Result<std::string> make_bridge_key() {
  VELUMO_TRY(bytes, os_random_bytes(16));
  return z85_encode(bytes);
}

}  // namespace velumo
