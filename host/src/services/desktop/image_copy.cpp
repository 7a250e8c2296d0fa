/*
 * Checks a picture request and takes its bytes. The declared type picks the signature that the
 * body must begin with; nothing beyond the signature is decoded.
 */
#include "services/desktop/image_copy.h"

#include <algorithm>
#include <array>
#include <span>

namespace velumo::desktop {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Start of image, then the first marker's 0xFF.
constexpr std::array<std::uint8_t, 3> kJpegSignature{0xFF, 0xD8, 0xFF};

bool starts_with(const std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> prefix) {
  // Strictly longer, so a body that is only the signature is refused too; the size test also keeps
  // std::equal within the bytes.
  return bytes.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

Result<ImageCopy> read_image_copy(bridge::InvokeRequest& call) {
  if (!call.raw_body || call.raw_body->empty())
    return fail("command " + call.operation + " expected the picture's bytes as the request body");
  const auto header = call.headers.find("mime");
  // A missing header becomes an empty type, which the last branch refuses.
  const std::string mime = header == call.headers.end() ? "" : header->second;
  if (mime == "image/png") {
    if (!starts_with(*call.raw_body, kPngSignature)) return fail("the bytes are not a PNG picture");
  } else if (mime == "image/jpeg") {
    if (!starts_with(*call.raw_body, kJpegSignature)) return fail("the bytes are not a JPEG picture");
  } else {
    return fail("unsupported picture type `" + mime + "`: only image/png and image/jpeg can be copied");
  }
  // Moved only after the checks, so a refused call keeps its body.
  return ImageCopy{mime, std::move(*call.raw_body)};
}

}  // namespace velumo::desktop
