#pragma once
// Text at the Win32 edge: the host's UTF-8 and the system's UTF-16, and the system's own
// words for an HRESULT or a Win32 error. Pure; any thread.
#include <windows.h>

#include <string>
#include <string_view>

namespace velumo::platform::win_shell {

// UTF-16 of a UTF-8 text; bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::wstring wide(std::string_view utf8);

// UTF-8 of a UTF-16 text; unpaired surrogates become U+FFFD.
[[nodiscard]] std::string narrow(std::wstring_view utf16);

// "<the system's message> (0x80070002)", or "error 0x…" when the system has no words for it.
[[nodiscard]] std::string hresult_text(HRESULT result);

// hresult_text of a Win32 error code (GetLastError()).
[[nodiscard]] std::string win32_error_text(DWORD error);

}  // namespace velumo::platform::win_shell
