#pragma once
// The Windows backend's text at the system's edge: Win32 takes and gives UTF-16, the host
// holds UTF-8. Conversions are exact or fail, never lossy: invalid UTF-8 going in and
// unpaired surrogates coming out are errors, not replacement characters, so a path or an
// argument reaches the system as given or not at all. Pure (but for the system's own
// message table in system_error_text); any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velumo::platform {

// UTF-8 → UTF-16. Error: "text is not valid UTF-8".
[[nodiscard]] Result<std::wstring> to_wide(std::string_view text);

// UTF-16 → UTF-8. Error: "text is not valid UTF-16" (an unpaired surrogate).
[[nodiscard]] Result<std::string> to_utf8(std::wstring_view text);

// The system's own sentence for a Win32 error code (FormatMessageW, English where the
// system has it, without the trailing period and line break), e.g. "The system cannot
// find the file specified"; "system error <code>" when the system has none.
[[nodiscard]] std::string system_error_text(std::uint32_t code);

}  // namespace velumo::platform
