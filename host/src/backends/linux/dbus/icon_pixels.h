#pragma once
// An image as the tray protocol carries it: ARGB32 with the bytes of each pixel in
// network order (A, R, G, B), as in StatusNotifierItem's IconPixmap `a(iiay)`. Trays show
// icons of a few dozen pixels and a D-Bus message has a size limit, so a larger image is
// first scaled down to fit within a square of kMaxIconSide (area average, aspect kept).
// Pure; any thread.
#include <cstdint>
#include <vector>

#include "model/image.h"

namespace velumo::platform::dbus {

inline constexpr std::uint32_t kMaxIconSide = 256;

// The image itself when it fits within max_side × max_side; otherwise a copy scaled down
// so that its longer side is max_side (each side at least 1 pixel). Straight alpha in
// and out; colours are averaged weighted by alpha, so transparent pixels lend no colour.
[[nodiscard]] images::Image fit_within(const images::Image& image, std::uint32_t max_side);

struct ArgbPixmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> argb;  // width × height × 4 bytes, A R G B
};

// fit_within(image, kMaxIconSide) reordered to A, R, G, B.
[[nodiscard]] ArgbPixmap argb_pixmap(const images::Image& image);

}  // namespace velumo::platform::dbus
