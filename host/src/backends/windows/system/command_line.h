#pragma once
// Windows command lines. A Windows program receives one string, which its C runtime (or
// CommandLineToArgvW) splits into arguments again; an argument passes through unchanged
// only when it is quoted by the rules that splitting undoes:
// - an argument without blank, tab, line feed, vertical tab or double quote, and not
//   empty, is written as it is (backslashes alone are literal);
// - any other is put between double quotes; inside, n backslashes before a double quote
//   become 2n+1 backslashes and the quote, n backslashes at the end become 2n (they stand
//   before the closing quote), other backslashes stay as they are.
// The program's path comes first, always between quotes (the runtime reads argv[0] without
// backslash escapes, and a path holds no quote), so a blank in it cannot make a different
// program run. MSVCRT's and CommandLineToArgvW's splitting agree on every line built here.
// Pure; any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace velumo::platform {

// The longest command line CreateProcessW takes, without its terminating NUL.
inline constexpr std::size_t kMaxCommandLine = 32766;

// One argument, quoted as above.
[[nodiscard]] std::wstring quote_windows_argument(std::wstring_view argument);

// `program` (quoted) and `args` (each quoted), joined by single blanks. The arguments are
// UTF-8. Errors (the reason only; the caller says what could not start):
// "argument N is not valid UTF-8", "argument N holds a NUL character" (N counts from 1),
// "the program's path holds a double quote or a NUL character",
// "the command line is longer than 32766 characters".
[[nodiscard]] Result<std::wstring> windows_command_line(std::wstring_view program,
                                                        const std::vector<std::string>& args);

}  // namespace velumo::platform
