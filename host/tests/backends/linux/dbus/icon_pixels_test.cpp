// Icon pixels for the tray protocol: the byte order of ARGB32 in network order, and the
// scaling down of large images (size, and colour averaged by alpha).
#include <gtest/gtest.h>

#include "backends/linux/dbus/icon_pixels.h"

namespace velumo::platform::dbus {
namespace {

TEST(IconPixels, ArgbIsAlphaThenRedGreenBlue) {
  const images::Image image{2, 1, {10, 20, 30, 40, 50, 60, 70, 80}};
  const ArgbPixmap pixmap = argb_pixmap(image);
  EXPECT_EQ(pixmap.width, 2);
  EXPECT_EQ(pixmap.height, 1);
  EXPECT_EQ(pixmap.argb, (std::vector<std::uint8_t>{40, 10, 20, 30, 80, 50, 60, 70}));
}

TEST(IconPixels, LargeImagesShrinkToFitKeepingTheirShape) {
  struct Case {
    std::uint32_t width, height, fitted_width, fitted_height;
  };
  const Case cases[] = {{256, 256, 256, 256}, {300, 30, 256, 25}, {30, 1024, 7, 256}, {1, 5000, 1, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const images::Image image{c.width, c.height, std::vector<std::uint8_t>(std::size_t{c.width} * c.height * 4, 200)};
    const ArgbPixmap pixmap = argb_pixmap(image);
    EXPECT_EQ(pixmap.width, static_cast<std::int32_t>(c.fitted_width));
    EXPECT_EQ(pixmap.height, static_cast<std::int32_t>(c.fitted_height));
    ASSERT_EQ(pixmap.argb.size(), std::size_t{c.fitted_width} * c.fitted_height * 4);
    EXPECT_EQ(pixmap.argb[0], 200);
  }
}

TEST(IconPixels, TransparentPixelsLendNoColourWhenShrunk) {
  // Columns alternate opaque red and fully transparent green; halved, each pixel is red at
  // half alpha, not a brownish mix.
  images::Image image{512, 2, {}};
  for (std::uint32_t y = 0; y < 2; ++y)
    for (std::uint32_t x = 0; x < 512; ++x) {
      const bool red = x % 2 == 0;
      image.rgba.insert(image.rgba.end(), {std::uint8_t(red ? 255 : 0), std::uint8_t(red ? 0 : 255), 0,
                                           std::uint8_t(red ? 255 : 0)});
    }
  const images::Image fitted = fit_within(image, 256);
  ASSERT_EQ(fitted.width, 256U);
  ASSERT_EQ(fitted.height, 1U);
  EXPECT_EQ((std::vector<std::uint8_t>(fitted.rgba.begin(), fitted.rgba.begin() + 4)),
            (std::vector<std::uint8_t>{255, 0, 0, 128}));
}

}  // namespace
}  // namespace velumo::platform::dbus
