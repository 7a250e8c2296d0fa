#pragma once
// Reading an image file's bytes with a cap, before its format is sniffed
// (model/image_format.h) and it is decoded. Any thread.
//
// Errors:
//   "image file is larger than 67108864 bytes"
//   "failed to read image file: <system error text>"
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/result.h"
#include "model/image_format.h"
#include "ports/file_system.h"

namespace velumo::images {

// Every byte of an open file, read from its position until its end. The file stays open
// (the caller owns it).
[[nodiscard]] Result<std::vector<std::uint8_t>> read_image_file(platform::FileHandle& file,
                                                               std::size_t max_bytes = kMaxEncodedBytes);

}  // namespace velumo::images
