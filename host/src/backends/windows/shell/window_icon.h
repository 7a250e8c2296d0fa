#pragma once
// The window's icon from the configuration's 32×32 RGBA pixels. Any thread.
#include <windows.h>

#include <cstdint>
#include <span>

namespace velumo::platform::win_shell {

// An icon of `size`×`size` from straight (not premultiplied) RGBA rows, top row first; null
// when the pixels are not size×size×4 bytes or the system cannot make it. The caller destroys
// it (DestroyIcon).
[[nodiscard]] HICON icon_from_rgba(std::span<const std::uint8_t> rgba, int size);

}  // namespace velumo::platform::win_shell
