#include "backends/windows/shell/win_text.h"

#include <cstdio>

namespace velumo::platform::win_shell {

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Without MB_ERR_INVALID_CHARS the system replaces what is not UTF-8 with U+FFFD.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
  return text;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), text.data(), length, nullptr, nullptr);
  return text;
}

std::string hresult_text(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  // The host's error texts are English; a system without its English messages gives the
  // user's language rather than none.
  wchar_t* words = nullptr;
  DWORD length = 0;
  for (DWORD language : {DWORD(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), DWORD(0)}) {
    length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(result), language, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    if (length != 0) break;
  }
  std::wstring message(words ? words : L"", length);
  if (words) LocalFree(words);
  // The system's texts end with a line break (and often a full stop).
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  if (message.empty()) return std::string("error ") + code;
  return narrow(message) + " (" + code + ")";
}

std::string win32_error_text(DWORD error) { return hresult_text(HRESULT_FROM_WIN32(error)); }

}  // namespace velumo::platform::win_shell
