#pragma once
// Bytes from the operating system's random generator.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/result.h"

namespace velumo {

[[nodiscard]] Result<std::vector<std::uint8_t>> os_random_bytes(std::size_t count);

// The per-launch bridge key: 16 random bytes as 20 Z85 characters.
[[nodiscard]] Result<std::string> make_bridge_key();

}  // namespace velumo
