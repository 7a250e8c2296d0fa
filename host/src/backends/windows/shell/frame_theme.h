#pragma once
// The title bar follows the system's app mode (Settings → Personalization → Colors): dark
// when apps are set to dark. Win32 frames stay light unless asked, so the window asks the
// desktop window manager, at creation and whenever the setting changes. Main thread.
#include <windows.h>

namespace velumo::platform::win_shell {

// Whether the user chose the dark app mode (AppsUseLightTheme is 0); light when unset.
[[nodiscard]] bool system_prefers_dark();

// Gives `window` the dark or light title bar of the system's mode. Systems without dark
// title bars (before Windows 10 1809, Wine) ignore it.
void follow_system_theme(HWND window);

// Whether a WM_SETTINGCHANGE's lparam announces a change of the app mode.
[[nodiscard]] bool is_theme_change(LPARAM lparam);

}  // namespace velumo::platform::win_shell
