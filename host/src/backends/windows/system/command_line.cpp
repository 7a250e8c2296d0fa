/*
 * Builds the single command string from which a new Windows process gets its arguments. Program
 * and arguments are checked first, then each argument is quoted and appended, so a text that
 * cannot be passed exactly fails the whole call and no partial line comes back.
 */
#include "backends/windows/system/command_line.h"

#include "backends/windows/system/wide_text.h"

namespace velumo::platform {

std::wstring quote_windows_argument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(argument);
  std::wstring quoted = L"\"";
  // The run of backslashes read but not yet written; what follows it decides how many are needed:
  // a\"b gets three before its quote, while a\b keeps one.
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each one is doubled and the quote escaped.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // Before the closing quote, every backslash is doubled so that none escapes it.
  quoted.append(2 * backslashes, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

Result<std::wstring> windows_command_line(std::wstring_view program, const std::vector<std::string>& args) {
  // The explicit length 2 keeps the NUL in the searched set.
  if (program.find_first_of(std::wstring_view(L"\"\0", 2)) != std::wstring_view::npos)
    return fail("the program's path holds a double quote or a NUL character");
  std::wstring line = L"\"" + std::wstring(program) + L"\"";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    auto wide = to_wide(args[i]);
    if (!wide) return fail("argument " + number + " is not valid UTF-8");
    if (wide->find(L'\0') != std::wstring::npos) return fail("argument " + number + " holds a NUL character");
    line += L' ';
    line += quote_windows_argument(*wide);
    // The line only grows, so quoting stops here; the check below also catches a program path too
    // long by itself.
    if (line.size() > kMaxCommandLine) break;
  }
  if (line.size() > kMaxCommandLine)
    return fail("the command line is longer than " + std::to_string(kMaxCommandLine) + " characters");
  return line;
}

}  // namespace velumo::platform
