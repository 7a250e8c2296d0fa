/*
 * Looks a window up by its whole title and prints its descendants' texts, flushing at the end so a
 * reader on a pipe has them.
 */
#include "window_texts.h"

#include <windows.h>

#include <cstdio>

#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell::fakes {

int print_window_texts(const char* title) {
  HWND window = FindWindowW(nullptr, wide(title).c_str());
  if (!window) return 2;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM) -> BOOL {
        wchar_t text[2048] = {};
        if (GetWindowTextW(child, text, 2048) > 0) std::printf("%s\n", narrow(text).c_str());
        // TRUE keeps the enumeration going to the next child.
        return TRUE;
      },
      0);
  std::fflush(stdout);
  return 0;
}

}  // namespace velumo::platform::win_shell::fakes
