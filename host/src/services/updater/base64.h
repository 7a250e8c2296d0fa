#pragma once
// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" padding required where due).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velumo::updater {

// Decodes canonical standard base64. Errors, checked in this order:
//   "Invalid symbol B, offset N."      a byte outside the alphabet, or "=" before the end
//   "Invalid input length: N"          a symbol count that leaves a single trailing symbol
//   "Invalid padding"                  missing, extra or superfluous "="
//   "Invalid last symbol B, offset N." the last symbol carries bits that do not fit
[[nodiscard]] Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// Encodes with padding.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string base64_encode(std::string_view bytes);

}  // namespace velumo::updater
