/*
 * Keeps one process-wide count of pixel bytes. reserve_pixels adds to it under a cap; the bytes
 * come back from the destructor of an unused reservation or, once hold has taken them over, from
 * the image's deleter.
 */
#include "services/images/image_budget.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

namespace velumo::images {
namespace {

std::atomic<std::size_t> g_held{0};

void give_back(std::size_t bytes) {
  if (bytes != 0) g_held.fetch_sub(bytes);
}

}  // namespace

PixelReservation::~PixelReservation() { give_back(bytes_); }

Result<PixelReservation> reserve_pixels(std::size_t bytes) {
  std::size_t held = g_held.load();
  // A failed exchange reloads held, so the cap is tested again against the new count.
  do {
    // Comparing with the room left avoids overflowing held + bytes, and the clamp keeps the
    // subtraction from wrapping.
    if (bytes > kMaxLiveImageBytes - std::min(held, kMaxLiveImageBytes))
      return fail("the page's images may hold at most " + std::to_string(kMaxLiveImageBytes) +
                  " bytes of pixels together: " + std::to_string(held) + " are held and this image needs " +
                  std::to_string(bytes) + "; close images the page no longer needs (closeResource)");
  } while (!g_held.compare_exchange_weak(held, held + bytes));
  return PixelReservation(bytes);
}

std::shared_ptr<Image> hold(Image image, PixelReservation reservation) {
  // Zeroing the reservation leaves its destructor nothing to return, so the bytes are given back
  // once, by the deleter.
  const std::size_t bytes = std::exchange(reservation.bytes_, 0);
  return std::shared_ptr<Image>(new Image(std::move(image)), [bytes](Image* gone) {
    delete gone;
    give_back(bytes);
  });
}

std::size_t held_image_bytes() { return g_held.load(); }

}  // namespace velumo::images
