#pragma once
// copyImageToClipboard's and dragPicture's request: the picture's bytes as the raw body, its
// MIME type in the "mime" header. The bytes must be what the type says, so the clipboard or
// a drop never offers a target something other programs cannot decode. Error texts:
//   "command <operation> expected the picture's bytes as the request body"
//   "unsupported picture type `<mime>`: only image/png and image/jpeg can be copied"
//   "the bytes are not a PNG picture" / "the bytes are not a JPEG picture"
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/invoke.h"
#include "core/result.h"

namespace velumo::desktop {

struct ImageCopy {
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

// Moves the bytes out of `call`. Any thread.
[[nodiscard]] Result<ImageCopy> read_image_copy(bridge::InvokeRequest& call);

}  // namespace velumo::desktop
