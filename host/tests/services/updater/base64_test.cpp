/*
 * Checks that base64 decoding undoes encoding for short data of every length, and that bad input
 * is refused with an exact message.
 */
#include "services/updater/base64.h"

#include <gtest/gtest.h>

namespace velumo::updater {
namespace {

// Each pass tests the data before adding a byte, so lengths 0 to 69 are covered, the empty string
// first.
TEST(Base64Test, RoundTripsEveryTailLength) {
  std::string data;
  for (int i = 0; i < 70; ++i) {
    auto decoded = base64_decode(base64_encode(data));
    ASSERT_TRUE(decoded.has_value()) << i;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), data);
    data += static_cast<char>(i * 37);
  }
  EXPECT_EQ(base64_encode(std::string("foobar")), "Zm9vYmFy");
  EXPECT_EQ(base64_encode(std::string("fo")), "Zm8=");
}

TEST(Base64Test, ErrorMessages) {
  // Symbols are given as byte values and offsets count from 0: `!` is 33 at offset 4. In `Zh==`
  // the `h` stands for 33, binary 100001, whose low four bits belong to no byte and must be zero.
  const std::pair<const char*, const char*> cases[] = {
      {"Zm9v!mFy", "Invalid symbol 33, offset 4."},
      {"Zm9v\nYmFy", "Invalid symbol 10, offset 4."},
      {"Zm9v-_==", "Invalid symbol 45, offset 4."},
      {"Zm=vYmFy", "Invalid symbol 61, offset 2."},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vY===", "Invalid input length: 5"},
      {"Zm8", "Invalid padding"},
      {"Zm8==", "Invalid padding"},
      {"Zm9v=", "Invalid padding"},
      {"Zg", "Invalid padding"},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zh==", "Invalid last symbol 104, offset 1."},
  };
  for (const auto& [in, message] : cases) {
    auto r = base64_decode(in);
    ASSERT_FALSE(r.has_value()) << in;
    EXPECT_EQ(r.error().message, message) << in;
  }
  EXPECT_TRUE(base64_decode("").has_value());
}

}  // namespace
}  // namespace velumo::updater
