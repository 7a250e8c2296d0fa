/*
 * Reads the user's light or dark app setting from the registry and applies it to a window's title
 * bar through the desktop window manager.
 */
#include "backends/windows/shell/frame_theme.h"

#include <dwmapi.h>

#include <cwchar>

namespace velumo::platform::win_shell {
namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which mingw-w64's dwmapi.h does not name yet.
constexpr DWORD kDarkModeAttribute = 20;

}  // namespace

bool system_prefers_dark() {
  // Starts as light, so only a successful read of 0 means dark.
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS read =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return read == ERROR_SUCCESS && light == 0;
}

void follow_system_theme(HWND window) {
  const BOOL dark = system_prefers_dark() ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kDarkModeAttribute, &dark, sizeof dark);
}

bool is_theme_change(LPARAM lparam) {
  // For WM_SETTINGCHANGE, lparam points to the name of the changed area, or is null.
  const auto* area = reinterpret_cast<const wchar_t*>(lparam);
  return area && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

}  // namespace velumo::platform::win_shell
