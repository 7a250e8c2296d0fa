#pragma once
// The 32x32 window icon as RGBA pixels (4096 bytes), prepared at build time.
#include <cstdint>
#include <span>

namespace velumo {
std::span<const std::uint8_t, 4096> window_icon_rgba();
}
