#pragma once
// Z85 (ZeroMQ base-85) encoding: each 4-byte group, read big-endian, gives five
// characters, most significant first.
#include <cstdint>
#include <span>
#include <string>

#include "core/result.h"

namespace velumo {

// Encodes `bytes`; fails when the length is not a multiple of 4.
[[nodiscard]] Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace velumo
