/*
 * Pins the encoding of four-byte groups to known text and checks the length, characters and
 * uniqueness of generated keys.
 */
#include "core/z85.h"

#include <gtest/gtest.h>

#include <set>

#include "core/random.h"

namespace velumo {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
  const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello).value(), "HelloWorld");
}

TEST(Z85, EncodesExtremesAndRejectsPartialGroups) {
  const std::uint8_t zeros[4] = {0, 0, 0, 0};
  const std::uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(z85_encode(zeros).value(), "00000");
  // 4294967295 has the base-85 digits 82, 23, 54, 12 and 0.
  EXPECT_EQ(z85_encode(ones).value(), "%nSc0");
  const std::uint8_t three[3] = {1, 2, 3};
  EXPECT_FALSE(z85_encode(three).has_value());
}

TEST(BridgeKey, IsTwentyZ85CharactersAndDiffersPerLaunch) {
  std::set<std::string> keys;
  for (int i = 0; i < 50; ++i) {
    auto key = make_bridge_key();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->size(), 20u);
    // Quotes, backslashes and white space are outside the Z85 alphabet.
    EXPECT_EQ(key->find_first_of("\"'\\ \n"), std::string::npos) << *key;
    keys.insert(*key);
  }
  // The set drops duplicates, so a repeated key would lower this count.
  EXPECT_EQ(keys.size(), 50u);
}

}  // namespace
}  // namespace velumo
