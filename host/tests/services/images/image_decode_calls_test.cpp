// The image operations that decode, with the Linux backend's real decoder (gdk-pixbuf) on a
// real picture: a picture made from bytes, and the pixel budget it shares with the rest.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends/linux/gtk/pixbuf_image_decoder.h"
#include "services/images/image_budget.h"
#include "services/images/image_calls.h"
#include "image_page.h"

namespace velumo::images {
namespace {

using nlohmann::json;
using test_page::error_of;
using test_page::Page;

TEST(ImageCalls, FromBytesDecodes) {
  Page page;
  const platform::PixbufImageDecoder decoder;
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "fixtures" / "two_by_one.png", std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), {}};
  auto rid = image_from_bytes_call(page.call("imageFromBytes", {{"bytes", png}}), decoder);
  ASSERT_TRUE(rid.has_value()) << rid.error().message;
  EXPECT_EQ(image_size_call(page.call("imageSize", {{"rid", *rid}})).value_or(nullptr),
            (json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(error_of(image_from_bytes_call(page.call("imageFromBytes", {{"bytes", {1, 2, 3}}}), decoder)),
            "unsupported image format: expected PNG, JPEG, GIF, BMP, ICO or WebP");
  EXPECT_EQ(page.resources->size(), 1u);
}

// The page's images share one budget of pixels: past it new images are refused, whatever
// makes them, and an image gives its share back when the page lets it go.
TEST(ImageCalls, ImagesShareOneBudgetOfPixels) {
  Page page;
  const platform::PixbufImageDecoder decoder;
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "fixtures" / "two_by_one.png", std::ios::binary);
  const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), {}};
  const std::size_t before = held_image_bytes();
  auto make = [&] { return image_new_call(page.call("imageNew", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}})); };
  auto decode = [&] { return image_from_bytes_call(page.call("imageFromBytes", {{"bytes", png}}), decoder); };
  auto kept = make();
  ASSERT_TRUE(kept.has_value()) << kept.error().message;
  EXPECT_EQ(held_image_bytes(), before + 4);
  {
    // The rest of the budget, held as twelve pictures of 8192 × 8192 would hold it, less 4 bytes.
    auto rest = reserve_pixels(kMaxLiveImageBytes - before - 8);
    ASSERT_TRUE(rest.has_value()) << rest.error().message;
    const std::string full = "the page's images may hold at most 536870912 bytes of pixels together: " +
                             std::to_string(kMaxLiveImageBytes - 4) + " are held and this image needs 8; close images "
                             "the page no longer needs (closeResource)";
    EXPECT_EQ(error_of(decode()), full) << "a 2x1 picture needs 8 bytes";
    EXPECT_EQ(error_of(image_new_call(page.call("imageNew", {{"rgba", json::array()}, {"width", 1}, {"height", 2}}))),
              "the page's images may hold at most 536870912 bytes of pixels together: " +
                  std::to_string(kMaxLiveImageBytes - 4) + " are held and this image needs 8; close images the page "
                  "no longer needs (closeResource)")
        << "refused before the bytes are read";
    auto last = make();
    ASSERT_TRUE(last.has_value()) << "4 bytes still fit: " << last.error().message;
    ASSERT_TRUE(page.resources->take(last->get<std::uint32_t>()).has_value());
    EXPECT_EQ(held_image_bytes(), kMaxLiveImageBytes - 4) << "a closed image gives its pixels back";
  }
  EXPECT_TRUE(decode().has_value());
  page.resources.reset();  // the page goes
  EXPECT_EQ(held_image_bytes(), before);
}

}  // namespace
}  // namespace velumo::images
