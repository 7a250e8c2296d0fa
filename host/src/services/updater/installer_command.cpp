/*
 * Tells the kind of a package from its leading bytes and builds the argument lists that start a
 * Windows installer. Two quoting schemes are kept apart: quote_nsis_argument for arguments that
 * follow /ARGS, and escape_msi_launch_argument for arguments nested inside one quoted msiexec
 * property. The list builders apply them to the program's arguments but pass installer_args
 * through unchanged. join_parameters adds no quoting, so each element must be ready for the
 * command line before it is joined.
 */
#include "services/updater/installer_command.h"

#include <algorithm>
#include <array>

namespace velumo::updater {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

Result<PackageKind> detect_package_kind(std::span<const std::uint8_t> bytes, Platform platform) {
  // The zip check comes before the platform split because both platforms accept an archive; which
  // installer it holds is looked at only after unpacking.
  if (bytes.size() >= 8 &&
      (starts_with(bytes, {'P', 'K', 3, 4}) || starts_with(bytes, {'P', 'K', 5, 6}) ||
       starts_with(bytes, {'P', 'K', 7, 8}) || starts_with(bytes, {'P', 'K', '0', '0', 'P', 'K', 3, 4}))) {
    return PackageKind::kZip;
  }
  if (platform == Platform::kLinux) {
    // An ar archive whose first member is "debian-binary", as dpkg-deb writes it.
    if (starts_with(bytes, {'!', '<', 'a', 'r', 'c', 'h', '>', '\n', 'd', 'e', 'b', 'i', 'a', 'n', '-', 'b', 'i', 'n',
                            'a', 'r', 'y'}))
      return PackageKind::kDeb;
    return fail("invalid updater binary format");
  }
  if (bytes.size() >= 8 && starts_with(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}))
    return PackageKind::kMsi;
  if (starts_with(bytes, {'M', 'Z'})) return PackageKind::kNsis;
  return fail("invalid updater binary format");
}

std::string quote_nsis_argument(std::string_view arg) {
  // A "/" also calls for quotes because the installer's own switches, such as /S, begin with it.
  const bool quote = arg.empty() || arg.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  if (quote) {
    out.append(backslashes * 2, '\\');
    out += '"';
  } else {
    out.append(backslashes, '\\');
  }
  return out;
}

std::string escape_msi_launch_argument(std::string_view arg) {
  // msiexec reads two quotes inside a quoted property value as one, so these four stand for an
  // empty pair of quotes.
  if (arg.empty()) return "\"\"\"\"";
  // A tab splits arguments just like a blank when the new instance's command line is read,
  // so it is treated like one here.
  if (arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
  std::string escaped;
  for (char c : arg) {
    if (c == '"') {
      escaped += "\"\"\"\"";
    } else {
      escaped += c;
    }
  }
  std::size_t eq = escaped.find('=');
  // For an option only the part after the first "=" is wrapped: --name=my app becomes --name=""my
  // app"", while my app alone becomes ""my app"".
  if (!escaped.empty() && escaped[0] == '-' && eq != std::string::npos) {
    return escaped.substr(0, eq) + "=\"\"" + escaped.substr(eq + 1) + "\"\"";
  }
  return "\"\"" + escaped + "\"\"";
}

std::vector<std::string> nsis_arguments(InstallMode mode, const std::vector<std::string>& program_args,
                                        const std::vector<std::string>& installer_args) {
  std::vector<std::string> out;
  switch (mode) {
    case InstallMode::kBasicUi: break;
    case InstallMode::kQuiet: out = {"/S", "/R"}; break;
    case InstallMode::kPassive: out = {"/P", "/R"}; break;
  }
  out.push_back("/UPDATE");
  out.push_back("/ARGS");
  for (const auto& arg : program_args) out.push_back(quote_nsis_argument(arg));
  out.insert(out.end(), installer_args.begin(), installer_args.end());
  return out;
}

std::vector<std::string> msi_arguments(InstallMode mode, const std::string& msi_path,
                                       const std::vector<std::string>& program_args,
                                       const std::vector<std::string>& installer_args) {
  std::vector<std::string> out = {"/i", "\"" + msi_path + "\""};
  switch (mode) {
    case InstallMode::kBasicUi: out.push_back("/qb+"); break;
    case InstallMode::kQuiet: out.push_back("/quiet"); break;
    case InstallMode::kPassive: out.push_back("/passive"); break;
  }
  out.push_back("/promptrestart");
  out.insert(out.end(), installer_args.begin(), installer_args.end());
  out.push_back("AUTOLAUNCHAPP=True");
  std::string launch;
  for (std::size_t i = 0; i < program_args.size(); ++i) {
    if (i) launch += ' ';
    launch += escape_msi_launch_argument(program_args[i]);
  }
  // The outer quotes delimit the property value, so those inside it must already be doubled: the
  // arguments -v and my file give LAUNCHAPPARGS="-v ""my file""".
  out.push_back("LAUNCHAPPARGS=\"" + launch + "\"");
  return out;
}

std::string join_parameters(const std::vector<std::string>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i) out += ' ';
    out += arguments[i];
  }
  return out;
}

std::string msiexec_program(const std::optional<std::string>& system_root) {
  if (!system_root) return "msiexec.exe";
  return *system_root + "\\System32\\msiexec.exe";
}

}  // namespace velumo::updater
