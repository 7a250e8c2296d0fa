// The image operations as the page calls them: images kept in the page's resource table
// under handles, arguments read with the bridge's texts.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/resource_table.h"
#include "services/images/image_budget.h"
#include "services/images/image_calls.h"
#include "image_page.h"

namespace velumo::images {
namespace {

using nlohmann::json;
using test_page::error_of;
using test_page::Page;

TEST(ImageCalls, NewThenSizeAndRgba) {
  Page page;
  const json pixels = {255, 0, 0, 255, 0, 0, 255, 128};
  auto rid = image_new_call(page.call("imageNew", {{"rgba", pixels}, {"width", 2}, {"height", 1}}));
  ASSERT_TRUE(rid.has_value()) << rid.error().message;
  // value_or turns a failed call into JSON null, which cannot equal the expected object, so a
  // failure shows up as a plain mismatch.
  EXPECT_EQ(image_size_call(page.call("imageSize", {{"rid", *rid}})).value_or(nullptr),
            (json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(image_rgba_call(page.call("imageRgba", {{"rid", *rid}})).value_or(""), "[255,0,0,255,0,0,255,128]");

  // Another page's table does not know the handle, nor does this one after closing it.
  Page other;
  EXPECT_EQ(error_of(image_size_call(other.call("imageSize", {{"rid", *rid}}))),
            bridge::ResourceTable::invalid_text(rid->get<std::uint32_t>()));
  // take removes the entry from the table. The number that answered above must now fail with the
  // same text as a number looked up in a foreign table.
  ASSERT_TRUE(page.resources->take(rid->get<std::uint32_t>()).has_value());
  EXPECT_EQ(error_of(image_rgba_call(page.call("imageRgba", {{"rid", *rid}}))),
            bridge::ResourceTable::invalid_text(rid->get<std::uint32_t>()));
}

TEST(ImageCalls, BadArguments) {
  Page page;
  struct Case {
    json args;
    std::string error;
  };
  // Every argument list is made of pairs that begin with a string, which is why the JSON library
  // builds objects from these braces. The 3-byte row fails because 1 x 1 x 4 is 4 bytes.
  const std::vector<Case> cases = {
      {{{"rgba", {1, 2, 3, 4}}, {"width", 1}}, "command imageNew missing required key height"},
      {{{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}, "RGBA data of a 1x1 image must be 4 bytes, got 3"},
      {{{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `imageNew`: invalid value: integer `256`, expected u8"},
      {{{"rgba", {1, 2, 3, -1}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `imageNew`: invalid value: integer `-1`, expected u8"},
      {{{"rgba", {1, 2, 3, "4"}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `imageNew`: invalid type: string \"4\", expected u8"},
      {{{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `imageNew`: invalid type: string \"AAAA\", expected a sequence"},
      {{{"rgba", {1, 2, 3, 4}}, {"width", -1}, {"height", 1}},
       "invalid args `width` for command `imageNew`: invalid value: integer `-1`, expected u32"},
      // The size is refused before the pixels are read, even when none are sent.
      {{{"rgba", json::array()}, {"width", 100000}, {"height", 100000}},
       "image of 100000x100000 pixels is too large: at most 16384 pixels a side and 268435456 bytes"},
  };
  // The rows share one page, so the empty table checked below covers all of them at once.
  for (const auto& c : cases) EXPECT_EQ(error_of(image_new_call(page.call("imageNew", c.args))), c.error) << c.args.dump();
  EXPECT_EQ(page.resources->size(), 0u);  // nothing stored by a refused call
  EXPECT_EQ(error_of(image_size_call(page.call("imageSize", json::object()))), "command imageSize missing required key rid");
}

// A decoder of pictures of one size that, as gdk-pixbuf does, asks the caller's size
// check before it allocates the pixels; counts the pictures it allocated.
class OneSizeDecoder : public platform::ImageDecoder {
 public:
  OneSizeDecoder(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {}
  using ImageDecoder::decode;
  // The bytes are ignored, so a huge picture needs no real file. A refusal from the size check is
  // passed on before the counter moves, and an empty check admits the picture.
  Result<Image> decode(std::span<const std::uint8_t>, const SizeCheck& admit) const override {
    if (admit) {
      if (auto allowed = admit(width_, height_); !allowed) return std::unexpected(allowed.error());
    }
    ++allocated;
    // The first factor is widened so the product is not computed in 32 bits: a side of 32768 would
    // give 2^32 bytes, which wraps to 0 there.
    return image_from_rgba(std::vector<std::uint8_t>(std::size_t{width_} * height_ * 4), width_, height_);
  }
  // Mutable because decode is const and the test keeps its decoder const.
  mutable int allocated = 0;

 private:
  std::uint32_t width_, height_;
};

TEST(ImageCalls, APictureOverTheBudgetIsRefusedBeforeItsPixelsAreAllocated) {
  Page page;
  const OneSizeDecoder large(8192, 8192);
  const std::size_t before = held_image_bytes();
  auto decode = [&] { return image_from_bytes_call(page.call("imageFromBytes", {{"bytes", {1}}}), large); };
  {
    // Together with what was already held this makes the limit less 8 bytes, so a picture of
    // 268435456 bytes cannot fit. The reservation lasts until the block ends; the decode after the
    // block depends on that release.
    auto rest = reserve_pixels(kMaxLiveImageBytes - before - 8);
    ASSERT_TRUE(rest.has_value()) << rest.error().message;
    EXPECT_EQ(error_of(decode()), "the page's images may hold at most 536870912 bytes of pixels together: " +
                                      std::to_string(kMaxLiveImageBytes - 8) +
                                      " are held and this image needs 268435456; close images the page no longer "
                                      "needs (closeResource)");
    EXPECT_EQ(large.allocated, 0) << "refused before the decoder allocated the picture";
    EXPECT_EQ(held_image_bytes(), kMaxLiveImageBytes - 8) << "a refused picture holds nothing";
  }
  auto made = decode();
  ASSERT_TRUE(made.has_value()) << made.error().message;
  EXPECT_EQ(large.allocated, 1);
  EXPECT_EQ(held_image_bytes(), before + std::size_t{8192} * 8192 * 4) << "the picture holds its pixels once";
  // The table is owned by the page alone by now, as the requests that shared it were temporaries.
  // Dropping it destroys the stored image, and its bytes leave the total.
  page.resources.reset();
  EXPECT_EQ(held_image_bytes(), before);
}

TEST(ImageCalls, RgbaAnswersAreBounded) {
  Page page;
  // 2049 x 2048 x 4 is 16785408 bytes, 8192 over the answer limit. The image is put straight into
  // the table, so the refusal comes from reading it and not from making it.
  auto large = image_from_rgba(std::vector<std::uint8_t>(std::size_t{2049} * 2048 * 4), 2049, 2048);
  ASSERT_TRUE(large.has_value());
  const auto rid = page.resources->add(std::make_shared<Image>(std::move(*large)));
  EXPECT_EQ(error_of(image_rgba_call(page.call("imageRgba", {{"rid", rid}}))),
            "imageRgba answers at most 16777216 bytes of pixels: the image is 2049x2048");
  // 2048 x 2048 x 4 is 16777216 bytes, exactly the limit, so the limit itself is still answered.
  auto largest = image_from_rgba(std::vector<std::uint8_t>(kMaxRgbaAnswerBytes, 7), 2048, 2048);
  const auto fits = page.resources->add(std::make_shared<Image>(std::move(*largest)));
  auto answer = image_rgba_call(page.call("imageRgba", {{"rid", fits}}));
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  // A byte of 7 is written as one digit, so counting that character counts the pixels' bytes
  // without parsing the long text.
  EXPECT_EQ(std::count(answer->begin(), answer->end(), '7'), static_cast<std::ptrdiff_t>(kMaxRgbaAnswerBytes));
}

// The answer's text is written by hand: every byte value reads back as itself.
TEST(ImageCalls, RgbaTextReadsBackAsThePixels) {
  Page page;
  // 8 x 8 x 4 is 256 bytes, room for each byte value once, which covers numbers of one, two and
  // three digits.
  std::vector<std::uint8_t> pixels(256);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
  auto image = image_from_rgba(pixels, 8, 8);
  ASSERT_TRUE(image.has_value());
  const auto rid = page.resources->add(std::make_shared<Image>(std::move(*image)));
  auto answer = image_rgba_call(page.call("imageRgba", {{"rid", rid}}));
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(json::parse(*answer).get<std::vector<std::uint8_t>>(), pixels);
}

}  // namespace
}  // namespace velumo::images
