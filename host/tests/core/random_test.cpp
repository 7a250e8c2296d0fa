// The system's random bytes: every byte of any count comes from the generator, also the
// last ones of a count that is no multiple of its four-byte draws.
#include "core/random.h"

#include <set>

#include <gtest/gtest.h>

namespace velumo {
namespace {

TEST(OsRandomBytes, FillsEveryByteOfAnyCount) {
  for (const std::size_t count : {0u, 1u, 3u, 5u, 16u, 33u}) {
    std::vector<std::set<std::uint8_t>> seen(count);
    for (int draw = 0; draw < 64; ++draw) {
      auto bytes = os_random_bytes(count);
      ASSERT_TRUE(bytes) << bytes.error().message;
      ASSERT_EQ(bytes->size(), count);
      for (std::size_t i = 0; i < count; ++i) seen[i].insert((*bytes)[i]);
    }
    // 64 random draws give a byte about 56 different values; a byte left as it was, one.
    for (std::size_t i = 0; i < count; ++i) EXPECT_GT(seen[i].size(), 16u) << "byte " << i << " of " << count;
  }
}

}  // namespace
}  // namespace velumo
