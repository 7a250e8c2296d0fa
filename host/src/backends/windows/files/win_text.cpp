/*
 * Converts text between UTF-8 and UTF-16 with two API calls each way: the first measures the
 * result, the second fills a string of exactly that size. Malformed input already fails in the
 * measuring call.
 */
#include "backends/windows/files/win_text.h"

#include <windows.h>

#include <climits>

#include "backends/windows/files/win_handle.h"

namespace velumo::platform::win {

std::expected<std::wstring, std::error_code> to_wide(std::string_view utf8) {
  // The API treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  // The API takes an int length; a larger size would not survive the cast below.
  if (utf8.size() > INT_MAX) return std::unexpected(system_error(ERROR_FILENAME_EXCED_RANGE));
  const int length = static_cast<int>(utf8.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return std::unexpected(last_error());
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed) != needed)
    return std::unexpected(last_error());
  return wide;
}

std::expected<std::string, std::error_code> to_utf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  if (wide.size() > INT_MAX) return std::unexpected(system_error(ERROR_FILENAME_EXCED_RANGE));
  const int length = static_cast<int>(wide.size());
  // With an explicit length no terminator is counted: a single U+00E9 needs 2 bytes here.
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::unexpected(last_error());
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), length, utf8.data(), needed, nullptr,
                            nullptr) != needed)
    return std::unexpected(last_error());
  return utf8;
}

}  // namespace velumo::platform::win
