#pragma once
// The image operations as bridge calls. Images live in the calling page's resource table
// (bridge/resource_table.h) and the page holds their handles. Arguments are read with the
// bridge's texts; byte lists are JSON arrays of integers 0–255. Any thread; decoding is
// the slow part, so a handler of imageFromBytes belongs on a worker.
//
//   imageNew       {rgba: bytes, width: u32, height: u32} → handle (u32)
//   imageFromBytes {bytes: bytes}                         → handle
//   imageSize      {rid: u32}                             → {width, height}
//   imageRgba      {rid: u32}                             → bytes
//
// imageFromPath: the file's bytes come through the file-system scope first; then
// images::read_image_file (image_source.h) and add_decoded_image below.
//
// Every image made here takes its pixels from the page's budget (image_budget.h), checked
// before the page's bytes are read for imageNew and after decoding for the others (one
// decode runs at a time).
//
// Errors besides the bridge's and those of image.h / image_source.h / image_budget.h /
// the decoder:
//   "The resource id N is invalid." for a handle that is not an image of this page.
//   "imageRgba answers at most 16777216 bytes of pixels: the image is WxH"
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "bridge/invoke.h"
#include "core/result.h"
#include "ports/image_decoder.h"

namespace velumo::images {

// The largest image imageRgba answers (2048 × 2048 pixels): JSON has no bytes, so an
// answer takes one number per byte.
inline constexpr std::size_t kMaxRgbaAnswerBytes = std::size_t{16} << 20;

[[nodiscard]] Result<nlohmann::json> image_new_call(const bridge::InvokeRequest& call);
[[nodiscard]] Result<nlohmann::json> image_from_bytes_call(const bridge::InvokeRequest& call,
                                                           const platform::ImageDecoder& decoder);
[[nodiscard]] Result<nlohmann::json> image_size_call(const bridge::InvokeRequest& call);
// The pixels as the JSON text of an array of numbers, written straight from the bytes: a
// JSON value of one node per byte cost about 700 MiB for a 16 MiB image, and far more time.
[[nodiscard]] Result<std::string> image_rgba_call(const bridge::InvokeRequest& call);

// Decodes `bytes` and stores the image in the call's resource table: its handle. The page's
// pixel budget is asked once the decoder knows the size, before the pixels are allocated.
[[nodiscard]] Result<nlohmann::json> add_decoded_image(const bridge::InvokeRequest& call,
                                                       std::span<const std::uint8_t> bytes,
                                                       const platform::ImageDecoder& decoder);

}  // namespace velumo::images
