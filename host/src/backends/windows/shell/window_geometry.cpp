/*
 * Turns logical sizes into physical window sizes and places the result: outer_size scales the
 * client area through physical_pixels and adds the already physical frame, and centred positions
 * such a size.
 */
#include "backends/windows/shell/window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace velumo::platform::win_shell {

int physical_pixels(int logical, unsigned dpi) {
  // Rounded half up, as MulDiv does, in 64 bits so that no size overflows.
  const std::int64_t scaled = std::int64_t(logical) * dpi;
  const std::int64_t half = kBaseDpi / 2;
  // Negative sizes mirror positive ones: 5 at 144 DPI is (720 + 48) / 96 = 8, and -5 gives -8.
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kBaseDpi : -((-scaled + half) / kBaseDpi));
}

Size outer_size(Size logical, unsigned dpi, FrameInsets frame) {
  return {physical_pixels(logical.width, dpi) + frame.left + frame.right,
          physical_pixels(logical.height, dpi) + frame.top + frame.bottom};
}

Box centred(Size outer, Box work_area) {
  // Width 1200 in a 1000 wide area gives an offset of -100; max drops it.
  const int left = std::max(work_area.left, work_area.left + (work_area.width() - outer.width) / 2);
  const int top = std::max(work_area.top, work_area.top + (work_area.height() - outer.height) / 2);
  return {left, top, left + outer.width, top + outer.height};
}

}  // namespace velumo::platform::win_shell
