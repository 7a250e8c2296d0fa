#include "services/images/image_calls.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/args.h"
#include "core/json_type.h"
#include "bridge/resource_table.h"
#include "services/images/image_budget.h"

namespace velumo::images {
namespace {

using bridge::InvokeRequest;

Result<std::vector<std::uint8_t>> required_bytes(const InvokeRequest& call, std::string_view key) {
  auto value = bridge::arg_value(call, key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return fail("command " + call.operation + " missing required key " + std::string(key));
  const auto& list = **value;
  auto invalid = [&](const std::string& why) { return fail(bridge::invalid_args(key, call.operation, why)); };
  if (!list.is_array()) return invalid(invalid_type(list, "a sequence"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(list.size());
  for (const auto& item : list) {
    if (item.is_number_unsigned() && item.get<std::uint64_t>() <= 255) {
      bytes.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
    } else if (item.is_number_integer() && !item.is_number_unsigned()) {
      const auto n = item.get<std::int64_t>();
      if (n < 0 || n > 255) return invalid("invalid value: integer `" + item.dump() + "`, expected u8");
      bytes.push_back(static_cast<std::uint8_t>(n));
    } else if (item.is_number_unsigned()) {
      return invalid("invalid value: integer `" + item.dump() + "`, expected u8");
    } else {
      return invalid(invalid_type(item, "u8"));
    }
  }
  return bytes;
}

Result<std::shared_ptr<Image>> image_of(const InvokeRequest& call) {
  auto rid = bridge::required_u32(call, "rid");
  if (!rid) return std::unexpected(rid.error());
  if (!call.resources) return fail(bridge::ResourceTable::invalid_text(*rid));
  return call.resources->get<Image>(*rid);
}

// The image in the page's table, holding its share of the page's pixel budget.
Result<nlohmann::json> store(const InvokeRequest& call, Image image, PixelReservation reservation) {
  if (!call.resources) return fail("the page has no resource table");
  return nlohmann::json(call.resources->add(hold(std::move(image), std::move(reservation))));
}

}  // namespace

Result<nlohmann::json> image_new_call(const InvokeRequest& call) {
  auto width = bridge::required_u32(call, "width");
  if (!width) return std::unexpected(width.error());
  auto height = bridge::required_u32(call, "height");
  if (!height) return std::unexpected(height.error());
  // The size first: a page asking for too large an image learns it without the host
  // reading a list that long.
  if (auto size = check_image_size(*width, *height); !size) return std::unexpected(size.error());
  auto reservation = reserve_pixels(std::size_t{*width} * *height * 4);
  if (!reservation) return std::unexpected(reservation.error());
  auto rgba = required_bytes(call, "rgba");
  if (!rgba) return std::unexpected(rgba.error());
  auto image = image_from_rgba(std::move(*rgba), *width, *height);
  if (!image) return std::unexpected(image.error());
  return store(call, std::move(*image), std::move(*reservation));
}

Result<nlohmann::json> add_decoded_image(const InvokeRequest& call, std::span<const std::uint8_t> bytes,
                                         const platform::ImageDecoder& decoder) {
  // One decode at a time: a decode briefly needs twice its picture (the decoder's buffer and
  // the image), so the pixels in memory stay below the live budget plus one such decode.
  // The budget is asked as soon as the decoder knows the size, so a picture that does not
  // fit is refused before its pixels exist.
  std::optional<PixelReservation> reserved;
  std::size_t reserved_bytes = 0;
  auto admit = [&](std::uint32_t width, std::uint32_t height) -> Result<void> {
    reserved.reset();
    const std::size_t needed = std::size_t{width} * height * 4;
    auto reservation = reserve_pixels(needed);
    if (!reservation) return std::unexpected(reservation.error());
    reserved.emplace(std::move(*reservation));
    reserved_bytes = needed;
    return {};
  };
  static std::mutex decoding;
  std::unique_lock lock(decoding);
  auto image = decoder.decode(bytes, admit);
  lock.unlock();
  if (!image) return std::unexpected(image.error());
  // A decoder that did not ask, or a picture of another size than it asked for, takes its
  // share now.
  if (!reserved || reserved_bytes != image->rgba.size()) {
    reserved.reset();
    auto reservation = reserve_pixels(image->rgba.size());
    if (!reservation) return std::unexpected(reservation.error());
    reserved.emplace(std::move(*reservation));
  }
  return store(call, std::move(*image), std::move(*reserved));
}

Result<nlohmann::json> image_from_bytes_call(const InvokeRequest& call, const platform::ImageDecoder& decoder) {
  auto bytes = required_bytes(call, "bytes");
  if (!bytes) return std::unexpected(bytes.error());
  return add_decoded_image(call, *bytes, decoder);
}

Result<nlohmann::json> image_size_call(const InvokeRequest& call) {
  auto image = image_of(call);
  if (!image) return std::unexpected(image.error());
  return nlohmann::json{{"width", (*image)->width}, {"height", (*image)->height}};
}

Result<std::string> image_rgba_call(const InvokeRequest& call) {
  auto image = image_of(call);
  if (!image) return std::unexpected(image.error());
  // The bridge answers in JSON, one number per byte (up to four characters each, and the
  // page's own copy beside it): larger images are refused.
  const auto& rgba = (*image)->rgba;
  if (rgba.size() > kMaxRgbaAnswerBytes)
    return fail("imageRgba answers at most " + std::to_string(kMaxRgbaAnswerBytes) + " bytes of pixels: the image is " +
                std::to_string((*image)->width) + "x" + std::to_string((*image)->height));
  std::string text;
  text.reserve(rgba.size() * 4 + 2);
  text += '[';
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (i != 0) text += ',';
    const unsigned value = rgba[i];
    if (value >= 100) text += static_cast<char>('0' + value / 100);
    if (value >= 10) text += static_cast<char>('0' + value / 10 % 10);
    text += static_cast<char>('0' + value % 10);
  }
  text += ']';
  return text;
}

}  // namespace velumo::images
