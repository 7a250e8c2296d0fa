/*
 * Prepares an image for a tray icon in two steps. argb_pixmap passes it through fit_within, which
 * copies an image that already fits and otherwise averages blocks of source pixels, and then moves
 * each pixel's alpha byte to the front. Neither step changes its input or keeps state between
 * calls.
 */
#include "backends/linux/dbus/icon_pixels.h"

#include <algorithm>

namespace velumo::platform::dbus {

images::Image fit_within(const images::Image& image, std::uint32_t max_side) {
  if (image.width <= max_side && image.height <= max_side) return image;
  const std::uint64_t longer = std::max(image.width, image.height);
  images::Image out;
  // With max_side 256, a 1000 × 2 image becomes 256 × 1: 2 * 256 / 1000 gives 0, which is raised
  // to 1.
  out.width = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, image.width * max_side / longer));
  out.height = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, image.height * max_side / longer));
  out.rgba.resize(std::size_t{out.width} * out.height * 4);
  // Each target pixel averages the source rectangle it covers (whole source pixels: a
  // source pixel belongs to the target pixel its top-left corner falls in).
  for (std::uint32_t ty = 0; ty < out.height; ++ty) {
    const std::uint64_t y0 = std::uint64_t{ty} * image.height / out.height;
    const std::uint64_t y1 = std::max(y0 + 1, std::uint64_t{ty + 1} * image.height / out.height);
    for (std::uint32_t tx = 0; tx < out.width; ++tx) {
      // Neighbouring ranges meet without gap or overlap: from 1000 columns to 256, target 0 takes
      // columns 0 to 2 and target 1 takes 3 to 6.
      const std::uint64_t x0 = std::uint64_t{tx} * image.width / out.width;
      const std::uint64_t x1 = std::max(x0 + 1, std::uint64_t{tx + 1} * image.width / out.width);
      std::uint64_t r = 0, g = 0, b = 0, a = 0, count = 0;
      for (std::uint64_t y = y0; y < y1; ++y) {
        const std::uint8_t* p = image.rgba.data() + (y * image.width + x0) * 4;
        for (std::uint64_t x = x0; x < x1; ++x, p += 4) {
          r += std::uint64_t{p[0]} * p[3];
          g += std::uint64_t{p[1]} * p[3];
          b += std::uint64_t{p[2]} * p[3];
          a += p[3];
          ++count;
        }
      }
      std::uint8_t* q = out.rgba.data() + (std::size_t{ty} * out.width + tx) * 4;
      // An opaque pixel of red 200 averaged with a fully transparent one gives r = 51000 and a =
      // 255, so red stays 200 while alpha becomes (255 + 1) / 2 = 128. A block with no alpha at
      // all keeps the zeros from resize and avoids dividing by 0.
      if (a > 0) {
        q[0] = static_cast<std::uint8_t>((r + a / 2) / a);
        q[1] = static_cast<std::uint8_t>((g + a / 2) / a);
        q[2] = static_cast<std::uint8_t>((b + a / 2) / a);
      }
      q[3] = static_cast<std::uint8_t>((a + count / 2) / count);
    }
  }
  return out;
}

ArgbPixmap argb_pixmap(const images::Image& image) {
  const images::Image fitted = fit_within(image, kMaxIconSide);
  ArgbPixmap out{static_cast<std::int32_t>(fitted.width), static_cast<std::int32_t>(fitted.height), {}};
  out.argb.resize(fitted.rgba.size());
  for (std::size_t i = 0; i + 3 < fitted.rgba.size(); i += 4) {
    out.argb[i] = fitted.rgba[i + 3];
    out.argb[i + 1] = fitted.rgba[i];
    out.argb[i + 2] = fitted.rgba[i + 1];
    out.argb[i + 3] = fitted.rgba[i + 2];
  }
  return out;
}

}  // namespace velumo::platform::dbus
