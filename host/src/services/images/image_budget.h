#pragma once
// How many pixels the page's images may hold together. Each image is capped (image.h), but
// a page could make or decode any number of them: twelve small PNGs that decode to
// 8192 × 8192 took the program past 3 GiB. An image made for the page reserves its pixel
// bytes here and returns them when its last holder lets go (closeResource, a reload, a menu
// item or tray icon that showed it). The program shows one page, so the count is kept for
// the process. Any thread.
//
// Error text:
//   "the page's images may hold at most 536870912 bytes of pixels together: <held> are
//    held and this image needs <n>; close images the page no longer needs (closeResource)"
#include <cstddef>
#include <memory>
#include <utility>

#include "core/result.h"
#include "model/image.h"

namespace velumo::images {

inline constexpr std::size_t kMaxLiveImageBytes = std::size_t{512} << 20;

// Pixel bytes taken from the budget; given back on destruction unless an image holds them.
class PixelReservation {
 public:
  PixelReservation(PixelReservation&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}
  PixelReservation& operator=(PixelReservation&&) = delete;
  ~PixelReservation();

 private:
  friend Result<PixelReservation> reserve_pixels(std::size_t bytes);
  friend std::shared_ptr<Image> hold(Image image, PixelReservation reservation);
  explicit PixelReservation(std::size_t bytes) : bytes_(bytes) {}
  std::size_t bytes_;
};

[[nodiscard]] Result<PixelReservation> reserve_pixels(std::size_t bytes);

// The image, keeping its reservation until the last reference to it goes.
[[nodiscard]] std::shared_ptr<Image> hold(Image image, PixelReservation reservation);

// Pixel bytes of the live images (and open reservations).
[[nodiscard]] std::size_t held_image_bytes();

}  // namespace velumo::images
