// The real main window under Wine (a display is needed: Xvfb): its size in physical pixels,
// its minimum size, its place in the middle of the work area, its title and icon, and what it
// reports.
#include "backends/windows/shell/main_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velumo::platform::win_shell {
namespace {

constexpr int kTestIconSide = 32;

MainWindowSettings test_window_settings() {
  static const std::vector<std::uint8_t> icon(kTestIconSide * kTestIconSide * 4, 0x80);
  MainWindowSettings settings;
  settings.class_name = L"cz.qov.velumo.window-test";
  settings.title = "Velumo — okno";
  settings.inner = {980, 720};
  settings.min_inner = {720, 560};
  settings.center = true;
  settings.icon_rgba = icon;
  return settings;
}

Box box_of_rect(const RECT& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

Box primary_work_area() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  return box_of_rect(info.rcWork);
}

// Dispatches what the window was sent and posted.
void dispatch_window_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(MainWindow, OpensAtItsSizeInTheMiddleOfTheWorkAreaWithItsTitleAndIcon) {
  auto window = MainWindow::create(test_window_settings(), {});
  ASSERT_TRUE(window) << window.error().message;
  (*window)->show();
  dispatch_window_messages();
  HWND handle = (*window)->handle();
  const unsigned dpi = GetDpiForWindow(handle);
  ASSERT_GT(dpi, 0u);
  // window_dpi_test.sh runs this at another scale: the program must see the monitor's real
  // DPI (per-monitor aware through its manifest), not 96 scaled up as a bitmap.
  if (const char* expected = std::getenv("VELUMO_EXPECT_DPI")) {
    EXPECT_EQ(dpi, std::stoul(expected));
  }

  RECT client{};
  GetClientRect(handle, &client);
  EXPECT_EQ(client.right - client.left, physical_pixels(980, dpi));
  EXPECT_EQ(client.bottom - client.top, physical_pixels(720, dpi));

  RECT outer{};
  GetWindowRect(handle, &outer);
  const Size outer_size{outer.right - outer.left, outer.bottom - outer.top};
  EXPECT_EQ(box_of_rect(outer), centred(outer_size, primary_work_area()));

  wchar_t title[64] = {};
  GetWindowTextW(handle, title, 64);
  EXPECT_STREQ(title, L"Velumo — okno");
  EXPECT_NE(SendMessageW(handle, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(handle, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_TRUE(IsWindowVisible(handle));
}

TEST(MainWindow, StopsAtItsMinimumSize) {
  auto window = MainWindow::create(test_window_settings(), {});
  ASSERT_TRUE(window) << window.error().message;
  (*window)->show();
  HWND handle = (*window)->handle();
  const unsigned dpi = GetDpiForWindow(handle);

  MINMAXINFO limits{};
  SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const FrameInsets frame = frame_insets(GetWindowLongW(handle, GWL_STYLE), GetWindowLongW(handle, GWL_EXSTYLE), dpi);
  EXPECT_EQ(limits.ptMinTrackSize.x, physical_pixels(720, dpi) + frame.left + frame.right);
  EXPECT_EQ(limits.ptMinTrackSize.y, physical_pixels(560, dpi) + frame.top + frame.bottom);
  // The minimum at another DPI scales with it.
  EXPECT_EQ((*window)->min_outer_size(192).width, 1440 + frame_insets(WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW, 192).left +
                                                      frame_insets(WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW, 192).right);

  // Sizing it smaller, as dragging its edge would, stops at the minimum.
  SetWindowPos(handle, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER);
  dispatch_window_messages();
  RECT client{};
  GetClientRect(handle, &client);
  EXPECT_EQ(client.right - client.left, physical_pixels(720, dpi));
  EXPECT_EQ(client.bottom - client.top, physical_pixels(560, dpi));
}

TEST(MainWindow, TakesTheSystemsPlaceOnAnotherMonitorsDpi) {
  auto window = MainWindow::create(test_window_settings(), {});
  ASSERT_TRUE(window) << window.error().message;
  (*window)->show();
  HWND handle = (*window)->handle();
  RECT suggested{100, 80, 100 + 1500, 80 + 900};  // within the test screen: Wine keeps windows on it
  SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  dispatch_window_messages();
  RECT outer{};
  GetWindowRect(handle, &outer);
  EXPECT_EQ(box_of_rect(outer), box_of_rect(suggested));
}

TEST(MainWindow, ReportsItsClientAreaItsMinimisingAndItsEnd) {
  std::vector<RECT> sizes;
  std::vector<bool> minimised;
  int destroyed = 0;
  MainWindowEvents events;
  events.resized = [&](RECT client) { sizes.push_back(client); };
  events.shown = [&](bool now) { minimised.push_back(now); };
  events.destroyed = [&] { ++destroyed; };
  auto window = MainWindow::create(test_window_settings(), std::move(events));
  ASSERT_TRUE(window) << window.error().message;
  (*window)->show();
  dispatch_window_messages();
  HWND handle = (*window)->handle();

  SetWindowPos(handle, nullptr, 0, 0, 1200, 900, SWP_NOMOVE | SWP_NOZORDER);
  dispatch_window_messages();
  ASSERT_FALSE(sizes.empty());
  RECT client{};
  GetClientRect(handle, &client);
  EXPECT_EQ(sizes.back().right, client.right);
  EXPECT_EQ(sizes.back().bottom, client.bottom);

  const std::size_t resizes = sizes.size();
  ShowWindow(handle, SW_MINIMIZE);
  dispatch_window_messages();
  ASSERT_FALSE(minimised.empty());
  EXPECT_TRUE(minimised.back());
  EXPECT_EQ(sizes.size(), resizes);  // a minimised window has no client area to fill
  ShowWindow(handle, SW_RESTORE);
  dispatch_window_messages();
  EXPECT_FALSE(minimised.back());

  // The close box (WM_CLOSE) ends it, once.
  SendMessageW(handle, WM_CLOSE, 0, 0);
  dispatch_window_messages();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ((*window)->handle(), nullptr);
}

}  // namespace
}  // namespace velumo::platform::win_shell
