#pragma once
// Brotli decompression of a whole bundle entry into a new buffer.
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace velumo::assets {

[[nodiscard]] Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace velumo::assets
