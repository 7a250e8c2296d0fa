/*
 * Converts text between UTF-8 and UTF-16 and turns Win32 error codes into readable sentences. Both
 * conversions call the system twice, once to measure and once to fill a string of exactly that
 * size.
 */
#include "backends/windows/system/wide_text.h"

#include <windows.h>

#include <climits>

namespace velumo::platform {

Result<std::wstring> to_wide(std::string_view text) {
  // The system call rejects a length of zero, so without this line empty text would be reported as
  // invalid.
  if (text.empty()) return std::wstring();
  if (text.size() > INT_MAX) return fail("text is not valid UTF-8");
  const int size = static_cast<int>(text.size());
  // With the length given, no terminator is counted and embedded NULs are kept: the two bytes of
  // "é" measure as one UTF-16 unit.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return fail("text is not valid UTF-8");
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

Result<std::string> to_utf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  // One UTF-16 unit becomes at most three UTF-8 bytes, so this bound keeps the result's length
  // within an int.
  if (text.size() > INT_MAX / 3) return fail("text is not valid UTF-16");
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return fail("text is not valid UTF-16");
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::string system_error_text(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // English first (the host's error texts are English); the user's language where the
  // system has no English table.
  DWORD length = 0;
  for (DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
    // The system allocates the buffer and stores its address through the cast pointer. Inserts are
    // ignored because no arguments are passed for placeholders such as %1.
    length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                            nullptr, code, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length > 0) break;
  }
  std::wstring_view message(buffer ? buffer : L"", length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                              message.back() == L'.'))
    message.remove_suffix(1);
  // Converted before LocalFree, since message only views the system's buffer.
  auto text = to_utf8(message);
  if (buffer) LocalFree(buffer);
  if (!text || text->empty()) return "system error " + std::to_string(code);
  return *text;
}

}  // namespace velumo::platform
