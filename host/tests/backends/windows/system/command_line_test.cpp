#include "backends/windows/system/command_line.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backends/windows/system/wide_text.h"
#include "backends/windows/system/windows_process_launcher.h"
#include "backends/windows/system/windows_test_support.h"

namespace velumo::platform {
namespace {

struct CommandLineQuotingRow {
  const wchar_t* argument;
  const wchar_t* quoted;
};

// What the line holds for each kind of argument (a backslash is written \\ here).
TEST(WindowsCommandLine, QuotesOnlyWhatSplittingWouldChange) {
  const CommandLineQuotingRow rows[] = {
      {L"plain", L"plain"},
      {L"/P", L"/P"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"line\nbreak", L"\"line\nbreak\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"\"", L"\"\\\"\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},            // one backslash before a quote: three and the quote
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},      // two: five
      {L"C:\\dir\\", L"C:\\dir\\"},              // no blank: backslashes stay literal
      {L"C:\\Program Files\\", L"\"C:\\Program Files\\\\\""},  // doubled before the closing quote
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"a\\b c", L"\"a\\b c\""},                // a backslash not before a quote stays single
      {L"Žluťoučký kůň", L"\"Žluťoučký kůň\""},
  };
  for (const auto& row : rows) EXPECT_EQ(quote_windows_argument(row.argument), row.quoted);
}

TEST(WindowsCommandLine, RefusesWhatNoCommandLineCanCarry) {
  struct Row {
    std::vector<std::string> args;
    std::string error;
  };
  const Row rows[] = {
      {{"ok", std::string("a\0b", 3)}, "argument 2 holds a NUL character"},
      {{"\xc3\x28"}, "argument 1 is not valid UTF-8"},
      {{std::string(40000, 'x')}, "the command line is longer than 32766 characters"},
      {{std::string(20000, 'x'), std::string(20000, 'y')}, "the command line is longer than 32766 characters"},
  };
  for (const auto& row : rows) {
    auto line = windows_command_line(L"C:\\velumo.exe", row.args);
    ASSERT_FALSE(line.has_value());
    EXPECT_EQ(line.error().message, row.error);
  }
  EXPECT_EQ(windows_command_line(L"C:\\a\"b.exe", {}).error().message,
            "the program's path holds a double quote or a NUL character");
  EXPECT_TRUE(windows_command_line(L"C:\\velumo.exe", {std::string(32766 - 16, 'x')}).has_value());
}

// A real child under the system's own splitting: every list of arguments comes back as it
// went out, through both CommandLineToArgvW and the C runtime's wmain arguments.
TEST(WindowsCommandLine, AChildReadsEveryArgumentBackUnchanged) {
  const std::filesystem::path echo = wintest::test_program_folder() / L"velumo_windows_argv_echo.exe";
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"a", "b"},
      {""},
      {"", "", "x"},
      {"two words", "tab\there"},
      {"say \"hi\"", "\"", "\"\"", "a\" \"b"},
      {"a\\\"b", "a\\\\\"b", "\\\"start", "end\\\""},
      {"C:\\Program Files\\", "C:\\dir\\", "\\\\server\\share", "a\\b c", "\\", "\\\\"},
      {"Žluťoučký kůň úpěl ďábelské ódy", "přehled.png", "🖼️ obrázek"},
      {"/P", "/R", "/UPDATE", "/ARGS", "--name=a b", "-x=\"q\""},
  };
  auto launcher = make_windows_process_launcher();
  for (const auto& args : lists) {
    std::vector<std::string> argv{*to_utf8(echo.wstring())};
    argv.insert(argv.end(), args.begin(), args.end());
    auto outcome = launcher->run_and_wait(argv);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().message;
    ASSERT_EQ(outcome->exit_status, 0);
    const auto report = nlohmann::json::parse(outcome->error_output);
    EXPECT_EQ(report["argv"].get<std::vector<std::string>>(), argv) << outcome->error_output;
    EXPECT_EQ(report["crt"].get<std::vector<std::string>>(), argv) << outcome->error_output;
  }
}

}  // namespace
}  // namespace velumo::platform
