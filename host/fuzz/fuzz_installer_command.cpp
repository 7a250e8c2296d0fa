// Installer command lines built from the program's own arguments. Properties:
//  * NSIS: splitting the joined parameters with the Windows command-line rules gives
//    back "/P" "/R" "/UPDATE" "/ARGS" and then every argument unchanged;
//  * Windows Installer: the LAUNCHAPPARGS value, read as msiexec reads a quoted property
//    ("" stands for one quote) and then split by the same rules, gives back the arguments
//    — for the arguments that the escaping rule can carry (see msi_expressible);
//  * package-kind detection never reads past the bytes.
// The splitter below follows Microsoft's documented rules for parsing command-line
// arguments (the rules of CommandLineToArgvW and the C runtime for every argument after
// the program name).
#include <cstdint>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "services/updater/installer_command.h"

using namespace velumo;

namespace {

// Arguments after the program name:
//  - blanks and tabs outside double quotes separate arguments;
//  - 2n backslashes and a quote: n backslashes, and the quote opens or closes a quoted part;
//  - 2n+1 backslashes and a quote: n backslashes and a literal quote;
//  - backslashes not followed by a quote are literal;
//  - inside a quoted part, two quotes in a row give one literal quote and the part goes on;
//  - an argument that opened with a quote and the end of the line is kept as it is.
std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      const char c = line[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
          // With an even count the quote is handled as a delimiter on the next turn.
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

// msiexec's reading of a quoted property value: "" is one quote, a lone quote ends it.
// Answers nullopt when the value is not closed at the end of the text.
std::optional<std::string> read_msi_property(std::string_view text) {
  std::string value;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        value += '"';
        i += 2;
        continue;
      }
      return i + 1 == text.size() ? std::optional<std::string>(value) : std::nullopt;
    }
    value += text[i++];
  }
  return std::nullopt;
}

// The LAUNCHAPPARGS escaping (blank or quote → the argument is wrapped in doubled
// quotes, quotes become four) carries no backslash escapes, so a run of backslashes
// before a quote or at the end of a wrapped argument changes meaning, and in the
// "-name=value" form a quote or a blank in the name is not covered. Those forms
// are left out of the round-trip property (reported to the updater's owner).
bool msi_expressible(const std::string& arg) {
  const bool wrapped = arg.empty() || arg.find_first_of(" \t\"") != std::string::npos;
  if (!wrapped) return true;
  for (std::size_t i = 0; i < arg.size(); ++i)
    if (arg[i] == '\\' && (i + 1 == arg.size() || arg[i + 1] == '"' || arg[i + 1] == '\\')) {
      std::size_t j = i;
      while (j < arg.size() && arg[j] == '\\') ++j;
      if (j == arg.size() || arg[j] == '"') return false;
      i = j - 1;
    }
  const auto eq = arg.find('=');
  if (arg.starts_with('-') && eq != std::string::npos && arg.substr(0, eq).find_first_of(" \t\"") != std::string::npos)
    return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (auto platform : {updater::Platform::kWindows, updater::Platform::kLinux})
    (void)updater::detect_package_kind(std::span<const std::uint8_t>(data, size), platform);

  FuzzedDataProvider input(data, size);
  std::vector<std::string> args;
  while (input.remaining_bytes() > 0 && args.size() < 16) {
    std::string arg = input.ConsumeRandomLengthString(64);
    // A Windows command line ends at NUL; no argument can hold one.
    std::erase(arg, '\0');
    args.push_back(std::move(arg));
  }

  const auto nsis = updater::nsis_arguments(updater::InstallMode::kPassive, args, {});
  std::vector<std::string> expected = {"/P", "/R", "/UPDATE", "/ARGS"};
  expected.insert(expected.end(), args.begin(), args.end());
  FUZZ_CHECK(split_command_line(updater::join_parameters(nsis)) == expected);

  std::vector<std::string> carried;
  for (const auto& arg : args)
    if (msi_expressible(arg)) carried.push_back(arg);
  const auto msi = updater::msi_arguments(updater::InstallMode::kPassive, "C:\\Temp\\velumo.msi", carried, {});
  const std::string& property = msi.back();
  FUZZ_CHECK(property.starts_with("LAUNCHAPPARGS=\""));
  const auto value = read_msi_property(std::string_view(property).substr(15));
  FUZZ_CHECK(value.has_value());
  FUZZ_CHECK(split_command_line(*value) == carried);
  return 0;
}
