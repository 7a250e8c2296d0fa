#pragma once
// UTF-8 (the port's text) to UTF-16 (the Windows API's) and back, strictly: a byte sequence
// that is not UTF-8, or a lone surrogate, is refused rather than replaced, so that no two
// names the page can send reach the same file. Any thread.
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace velumo::platform::win {

// ERROR_NO_UNICODE_TRANSLATION for text that is not UTF-8.
[[nodiscard]] std::expected<std::wstring, std::error_code> to_wide(std::string_view utf8);
// ERROR_NO_UNICODE_TRANSLATION for a lone surrogate.
[[nodiscard]] std::expected<std::string, std::error_code> to_utf8(std::wstring_view wide);

}  // namespace velumo::platform::win
