/*
 * Creates the application's top-level window and turns its messages into the callbacks in
 * MainWindowEvents. create sizes and places the window for the primary monitor, and procedure ties
 * the handle to the object at WM_NCCREATE, after which handle_message receives the messages. The
 * tie is cut at WM_NCDESTROY, so window_ is non-null just while the window exists. The window is
 * created hidden and appears when show is called.
 */
#include "backends/windows/shell/main_window.h"

#include <shellscalingapi.h>

#include "backends/windows/shell/frame_theme.h"
#include "backends/windows/shell/win_text.h"
#include "backends/windows/shell/window_icon.h"

namespace velumo::platform::win_shell {
namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExtendedStyle = WS_EX_APPWINDOW;
constexpr int kIconSize = 32;

// The primary monitor's work area and DPI: where the window opens.
struct PrimaryMonitor {
  Box work_area;
  unsigned dpi = kBaseDpi;
};

PrimaryMonitor primary_monitor() {
  PrimaryMonitor primary;
  // The origin of the virtual screen lies on the primary monitor.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (monitor && GetMonitorInfoW(monitor, &info))
    primary.work_area = {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
  UINT dpi_x = 0, dpi_y = 0;
  // If the DPI cannot be read, kBaseDpi stays in place.
  if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y)) && dpi_x > 0)
    primary.dpi = dpi_x;
  return primary;
}

unsigned window_dpi(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return dpi > 0 ? dpi : kBaseDpi;
}

}  // namespace

FrameInsets frame_insets(DWORD style, DWORD extended_style, unsigned dpi) {
  // An empty client rectangle is grown to its frame, so left and top come out negative and are
  // negated below. A result of {-8, -31, 8, 8} gives insets of 8, 31, 8 and 8.
  RECT frame{0, 0, 0, 0};
  if (!AdjustWindowRectExForDpi(&frame, style, FALSE, extended_style, dpi)) return {};
  return {-frame.left, -frame.top, frame.right, frame.bottom};
}

MainWindow::MainWindow(MainWindowSettings settings, MainWindowEvents events)
    : settings_(std::move(settings)), events_(std::move(events)) {}

Result<std::unique_ptr<MainWindow>> MainWindow::create(MainWindowSettings settings, MainWindowEvents events) {
  std::unique_ptr<MainWindow> self(new MainWindow(std::move(settings), std::move(events)));
  HINSTANCE instance = GetModuleHandleW(nullptr);
  self->icon_ = icon_from_rgba(self->settings_.icon_rgba, kIconSize);

  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.style = CS_HREDRAW | CS_VREDRAW;
  type.lpfnWndProc = &MainWindow::procedure;
  type.hInstance = instance;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  type.hIcon = self->icon_;
  type.hIconSm = self->icon_;
  type.lpszClassName = self->settings_.class_name.c_str();
  // A class already registered under this name is used as it stands, including its icon; the
  // WM_SETICON messages below give this window its own.
  if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail("cannot create the main window: " + win32_error_text(GetLastError()));

  const PrimaryMonitor primary = primary_monitor();
  // There is no window to ask for its DPI yet, so the primary monitor's is used to turn the inner
  // size into an outer one.
  const Size outer =
      outer_size(self->settings_.inner, primary.dpi, frame_insets(kWindowStyle, kWindowExtendedStyle, primary.dpi));
  int left = CW_USEDEFAULT, top = CW_USEDEFAULT;
  if (self->settings_.center) {
    const Box placed = centred(outer, primary.work_area);
    left = placed.left;
    top = placed.top;
  }
  const std::wstring title = wide(self->settings_.title);
  // The object's address goes with WM_NCCREATE, so that the messages sent during creation
  // (WM_GETMINMAXINFO among them) reach it.
  HWND window = CreateWindowExW(kWindowExtendedStyle, self->settings_.class_name.c_str(), title.c_str(), kWindowStyle,
                                left, top, outer.width, outer.height, nullptr, nullptr, instance, self.get());
  if (!window) return fail("cannot create the main window: " + win32_error_text(GetLastError()));
  if (self->icon_) {
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->icon_));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->icon_));
  }
  // Done while the window is still hidden, so that it first appears with the right title bar.
  follow_system_theme(window);
  return self;
}

MainWindow::~MainWindow() {
  if (window_) {
    // Destroyed by its owner: no event goes out any more.
    events_ = {};
    DestroyWindow(window_);
  }
  // Destroyed after the window, which uses the icon until it is gone.
  if (icon_) DestroyIcon(icon_);
}

void MainWindow::show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  // Paints now instead of waiting for the message loop to reach WM_PAINT.
  UpdateWindow(window_);
  SetForegroundWindow(window_);
}

Size MainWindow::min_outer_size(unsigned dpi) const {
  return outer_size(settings_.min_inner, dpi, frame_insets(kWindowStyle, kWindowExtendedStyle, dpi));
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    // Set here, not from CreateWindowExW's return value, because handlers run before that call
    // returns.
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // No object is attached before WM_NCCREATE or after WM_NCDESTROY, so such messages get the
  // default handling.
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(window, message, wparam, lparam);
}

LRESULT MainWindow::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      // Worked out on each request from the window's current DPI, because the frame and the scaled
      // minimum change when it moves to another monitor.
      const Size minimum = min_outer_size(window_dpi(window));
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      // A minimum of 0 leaves the system's own limit for that direction.
      if (settings_.min_inner.width > 0) limits->ptMinTrackSize.x = minimum.width;
      if (settings_.min_inner.height > 0) limits->ptMinTrackSize.y = minimum.height;
      return 0;
    }
    case WM_DPICHANGED: {
      // The system's suggestion keeps the client area's logical size on the new monitor.
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      // When this changes the size, WM_SIZE follows, and resized goes out from there.
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // The callback gets true when the window was minimized and false for any other size change.
      // A minimized window has no useful client area, so resized is skipped for it.
      if (events_.shown) events_.shown(wparam == SIZE_MINIMIZED);
      if (wparam != SIZE_MINIMIZED && events_.resized) {
        RECT client{};
        GetClientRect(window, &client);
        events_.resized(client);
      }
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      // Breaks rather than returns, so the default procedure also sees the move.
      if (events_.moved) events_.moved();
      break;
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
      return 0;
    case WM_SETTINGCHANGE:
      if (is_theme_change(lparam)) follow_system_theme(window);
      break;
    case WM_NCDESTROY:
      // The last message a window gets, after WM_DESTROY. Clearing both links keeps later calls
      // from reaching the object through the handle, and keeps the destructor from destroying the
      // window again.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = nullptr;
      break;
    case WM_DESTROY:
      if (events_.destroyed) {
        // Moved out first, so the callback runs at most once and stays alive even if it replaces
        // events_. When the destructor started the destruction, events_ is already empty and
        // nothing is called.
        auto destroyed = std::move(events_.destroyed);
        destroyed();
      }
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace velumo::platform::win_shell
