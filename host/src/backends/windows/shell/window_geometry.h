#pragma once
// Where the main window goes and how large it is, from the configured logical sizes and the
// monitor's DPI. Pure (no window, no system call): main_window.cpp measures the frame and the
// work area and hands them in. Any thread.
namespace velumo::platform::win_shell {

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
  friend bool operator==(const Box&, const Box&) = default;
};

// What the window's frame (borders, title bar) adds on each side of the client area, in
// physical pixels at one DPI.
struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The dots per inch of a monitor at scale factor 1.
inline constexpr unsigned kBaseDpi = 96;

// `logical` pixels in physical pixels at `dpi`, rounded to the nearest (980 at 144 DPI: 1470).
[[nodiscard]] int physical_pixels(int logical, unsigned dpi);

// The window's outer size for a client area of `logical` pixels at `dpi`, around `frame`.
[[nodiscard]] Size outer_size(Size logical, unsigned dpi, FrameInsets frame);

// `outer` centred in `work_area` (the monitor without its task bar). A window larger than the
// work area keeps its top left corner inside it, so that the title bar can still be grabbed.
[[nodiscard]] Box centred(Size outer, Box work_area);

}  // namespace velumo::platform::win_shell
