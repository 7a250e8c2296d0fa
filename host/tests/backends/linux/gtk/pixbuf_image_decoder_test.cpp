// The gdk-pixbuf decoder on real files (tests/services/images/fixtures/, made by
// make_fixtures.py): pixels come out as straight RGBA, and damaged data gives the loader's
// error, never a crash.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "backends/linux/gtk/pixbuf_image_decoder.h"

namespace velumo::platform {
namespace {

std::vector<std::uint8_t> fixture(const std::string& name) {
  // The fixtures are shared with the image operations' tests.
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../../../services/images/fixtures" / name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

const PixbufImageDecoder kDecoder;

TEST(ImageDecode, FixturesGiveStraightRgba) {
  // Red opaque, then blue at half alpha: straight alpha keeps the blue at 255.
  const std::vector<std::uint8_t> two_by_one = {255, 0, 0, 255, 0, 0, 255, 128};
  for (const std::string name : {"two_by_one.png", "two_by_one.ico"}) {
    auto image = kDecoder.decode(fixture(name));
    ASSERT_TRUE(image.has_value()) << name << ": " << image.error().message;
    EXPECT_EQ(image->width, 2u) << name;
    EXPECT_EQ(image->height, 1u) << name;
    EXPECT_EQ(image->rgba, two_by_one) << name;
  }
  // JPEG has no alpha (255 added) and is lossy: near (200, 100, 50) everywhere.
  auto jpeg = kDecoder.decode(fixture("solid_8x8.jpg"));
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error().message;
  ASSERT_EQ(jpeg->rgba.size(), 8u * 8u * 4u);
  const int expected[4] = {200, 100, 50, 255};
  for (std::size_t i = 0; i < jpeg->rgba.size(); ++i)
    ASSERT_NEAR(jpeg->rgba[i], expected[i % 4], 3) << "byte " << i;

  // A GIF of one white pixel (the smallest valid file, written out here).
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff,
                                         0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
  auto white = kDecoder.decode(gif);
  ASSERT_TRUE(white.has_value()) << white.error().message;
  EXPECT_EQ(white->rgba, (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST(ImageDecode, DamagedDataIsAnError) {
  struct Case {
    std::string label;
    std::vector<std::uint8_t> bytes;
    std::string error;  // exact text; empty: any loader text
  };
  const auto png = fixture("two_by_one.png");
  const auto jpg = fixture("solid_8x8.jpg");
  const auto ico = fixture("two_by_one.ico");
  const auto noise = fixture("noise_32x32.png");  // rows span several reads of the inflater
  auto cut = [](const std::vector<std::uint8_t>& bytes, std::size_t keep) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
  };
  auto flip = [](std::vector<std::uint8_t> bytes, std::size_t at) {
    bytes[at] ^= 0xFF;
    return bytes;
  };
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(jpg.empty());
  ASSERT_FALSE(ico.empty());
  ASSERT_FALSE(noise.empty());
  const std::vector<Case> cases = {
      {"empty", {}, "image data is empty"},
      {"png signature only", cut(png, 8), ""},
      {"png header cut", cut(png, 20), ""},
      {"png cut in its data", cut(noise, noise.size() / 2), ""},
      {"png header checksum", flip(png, 29), ""},
      {"jpeg cut in the header", cut(jpg, 30), ""},
      {"jpeg cut in the data", cut(jpg, jpg.size() / 2), ""},
      {"ico cut", cut(ico, 30), ""},
      {"ico directory only", cut(ico, 22), ""},
      {"huge png", fixture("huge_header.png"),
       "image of 16384x16384 pixels is too large: at most 16384 pixels a side and 268435456 bytes"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "unsupported image format: expected PNG, JPEG, GIF, BMP, ICO or WebP"},
  };
  for (const auto& c : cases) {
    auto image = kDecoder.decode(c.bytes);
    ASSERT_FALSE(image.has_value()) << c.label << " decoded as " << image->width << "x" << image->height;
    EXPECT_FALSE(image.error().message.empty()) << c.label;
    if (!c.error.empty()) {
      EXPECT_EQ(image.error().message, c.error) << c.label;
    }
  }
}

TEST(ImageDecode, TheCallersSizeCheckIsAskedBeforeThePixels) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
  auto image = kDecoder.decode(fixture("two_by_one.png"), [&](std::uint32_t width, std::uint32_t height) -> Result<void> {
    asked.emplace_back(width, height);
    return fail("no room for " + std::to_string(width) + "x" + std::to_string(height));
  });
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error().message, "no room for 2x1");
  EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 1}}));
  // A picture over the decoder's own limits is refused before the caller is asked.
  asked.clear();
  EXPECT_FALSE(kDecoder.decode(fixture("huge_header.png"), [&](std::uint32_t w, std::uint32_t h) -> Result<void> {
    asked.emplace_back(w, h);
    return {};
  }).has_value());
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace velumo::platform
