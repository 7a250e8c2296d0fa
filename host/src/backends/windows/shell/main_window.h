#pragma once
// The one top-level Win32 window: the configured title, client size and minimum client size
// in logical pixels scaled to the monitor's DPI (the program is per-monitor DPI aware v2
// through its manifest), centred on the primary monitor's work area, the configuration's
// icon, a title bar that follows the system's light or dark setting. The web view fills its
// client area; the window only tells the shell what happens to it. Main thread.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "backends/windows/shell/window_geometry.h"
#include "core/result.h"

namespace velumo::platform::win_shell {

struct MainWindowSettings {
  std::wstring class_name;  // unique to the application: a second instance finds the window by it
  std::string title;
  Size inner;      // logical pixels
  Size min_inner;  // logical pixels; {0, 0} for none
  bool center = true;
  std::span<const std::uint8_t> icon_rgba;  // 32×32 RGBA; empty for the system's default icon
};

// What the window reports; each may be empty.
struct MainWindowEvents {
  std::function<void(RECT client)> resized;   // client area in physical pixels (not when minimised)
  std::function<void(bool minimised)> shown;  // minimised, or back from it
  std::function<void()> moved;
  std::function<void()> focused;
  std::function<void()> destroyed;  // the window is gone (closed by the user, or destroy())
};

class MainWindow {
 public:
  // Creates the window, hidden. Fails with "cannot create the main window: <system's text>".
  static Result<std::unique_ptr<MainWindow>> create(MainWindowSettings settings, MainWindowEvents events);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  [[nodiscard]] HWND handle() const { return window_; }
  // Shows it where it was made and gives it the keyboard focus.
  void show();
  // The window's minimum outer size at `dpi`, as WM_GETMINMAXINFO answers it.
  [[nodiscard]] Size min_outer_size(unsigned dpi) const;

 private:
  MainWindow(MainWindowSettings settings, MainWindowEvents events);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  MainWindowSettings settings_;
  MainWindowEvents events_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
};

// The frame insets of a window of `style` and `extended_style` at `dpi`.
[[nodiscard]] FrameInsets frame_insets(DWORD style, DWORD extended_style, unsigned dpi);

}  // namespace velumo::platform::win_shell
