// Images from the page's pixels (size caps before lengths), the choice of decoder by
// signature, and reading an image file with a cap.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/image.h"
#include "services/images/image_source.h"
#include "support/files.h"
#include "support/system_files.h"

namespace velumo::images {
namespace {

TEST(ImageFromRgba, SizeAndLength) {
  struct Case {
    std::uint32_t width, height;
    std::size_t length;
    std::string error;  // empty: accepted
  };
  const std::string too_large = " pixels is too large: at most 16384 pixels a side and 268435456 bytes";
  const std::vector<Case> cases = {
      {2, 1, 8, ""},
      {1, 1, 4, ""},
      {2, 1, 6, "RGBA data of a 2x1 image must be 8 bytes, got 6"},
      {2, 1, 9, "RGBA data of a 2x1 image must be 8 bytes, got 9"},
      {0, 5, 0, "image width and height must be greater than 0, got 0x5"},
      {3, 0, 0, "image width and height must be greater than 0, got 3x0"},
      {16385, 1, 0, "image of 16385x1" + too_large},
      {16384, 4096, 0, ""},   // exactly the byte cap (checked by size only below)
      {16384, 4097, 0, "image of 16384x4097" + too_large},
      {4294967295u, 4294967295u, 0, "image of 4294967295x4294967295" + too_large},  // no overflow
  };
  for (const auto& c : cases) {
    if (c.length == 0 && c.error.empty()) {
      EXPECT_TRUE(check_image_size(c.width, c.height).has_value()) << c.width << "x" << c.height;
      continue;
    }
    auto image = image_from_rgba(std::vector<std::uint8_t>(c.length, 7), c.width, c.height);
    if (c.error.empty()) {
      ASSERT_TRUE(image.has_value()) << image.error().message;
      EXPECT_EQ(image->width, c.width);
      EXPECT_EQ(image->rgba.size(), c.length);
    } else {
      ASSERT_FALSE(image.has_value()) << c.width << "x" << c.height;
      EXPECT_EQ(image.error().message, c.error);
    }
  }
}

TEST(ImageSource, SignaturePicksTheDecoder) {
  struct Case {
    std::string bytes, format;  // format empty: refused
  };
  const std::vector<Case> cases = {
      {std::string("\x89PNG\r\n\x1a\n", 8), "png"},
      {"\xff\xd8\xff\xe0", "jpeg"},
      {"GIF89a..", "gif"},
      {"BM....", "bmp"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", ""},  // vector and other loaders never run
      {"/* XPM */", ""},
      {std::string("\x89PN", 3), ""},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    auto format = sniff_image_format(bytes);
    if (c.format.empty()) {
      ASSERT_FALSE(format.has_value()) << c.bytes;
      EXPECT_EQ(format.error().message, "unsupported image format: expected PNG, JPEG, GIF, BMP, ICO or WebP");
    } else {
      EXPECT_EQ(format.value_or("<refused>"), c.format);
    }
  }
  EXPECT_EQ(sniff_image_format({}).error().message, "image data is empty");

  // An icon's directory entries must lie inside the data: gdk-pixbuf would otherwise grow
  // a buffer to the entry's offset first (up to 4 GiB; found by the fuzz target).
  auto icon = [](std::uint32_t size, std::uint32_t offset, std::size_t length) {
    std::vector<std::uint8_t> bytes = {0, 0, 1, 0, 1, 0, 2, 1, 0, 0, 1, 0, 32, 0};
    for (auto field : {size, offset})
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(field >> (8 * i)));
    bytes.resize(length, 0);
    return bytes;
  };
  EXPECT_EQ(sniff_image_format(icon(40, 22, 62)).value_or("<refused>"), "ico");
  const std::string outside = "ICO directory points outside the image data";
  EXPECT_EQ(sniff_image_format(icon(40, 0x55000016, 62)).error().message, outside);
  EXPECT_EQ(sniff_image_format(icon(41, 22, 62)).error().message, outside);
  EXPECT_EQ(sniff_image_format(icon(0xFFFFFFFF, 22, 62)).error().message, outside);  // no wrap-around
  EXPECT_EQ(sniff_image_format(icon(40, 10, 62)).error().message, outside);          // inside the directory
  EXPECT_EQ(sniff_image_format(icon(40, 22, 12)).error().message, outside);          // directory cut
  auto colours = icon(40, 22, 62);
  colours[22 + 32 + 3] = 0x1a;  // biClrUsed 0x1a000000
  EXPECT_EQ(sniff_image_format(colours).error().message, "ICO image has more palette colours than a bitmap can use");
  colours[14] = 0;  // an entry size of 0 does not stop the loader from reading the header
  EXPECT_EQ(sniff_image_format(colours).error().message, "ICO image has more palette colours than a bitmap can use");
}

TEST(ImageSource, ReadsAFileWithACap) {
  test::TempFolder folder;
  const auto path = folder.path() / "image";
  const std::string content(100000, 'x');  // more than one read
  std::ofstream(path, std::ios::binary) << content;
  auto open = [&] { return std::move(test::system_files()->open_own(path, platform::OpenMode::reading()).value()); };
  auto all = read_image_file(*open());
  ASSERT_TRUE(all.has_value()) << all.error().message;
  EXPECT_EQ(all->size(), content.size());
  EXPECT_EQ(read_image_file(*open(), 99999).error().message, "image file is larger than 99999 bytes");
  auto closed = open();
  ASSERT_TRUE(closed->close());
  EXPECT_EQ(read_image_file(*closed).error().message, "failed to read image file: Bad file descriptor");
}

}  // namespace
}  // namespace velumo::images
