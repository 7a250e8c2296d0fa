#pragma once
// Recognising an update package and building the Windows installer command lines.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "services/updater/settings.h"
#include "services/updater/updater_context.h"

namespace velumo::updater {

enum class PackageKind { kZip, kNsis, kMsi, kDeb };

// Bytes enough to tell every kind apart (a Debian package's first 21).
inline constexpr std::size_t kPackageHeadSize = 21;

// From the first bytes, for the platform the package must install on. Both: "PK\3\4",
// "PK\5\6", "PK\7\8" or "PK00PK\3\4" (8 bytes at least) is a zip. Windows: "MZ" an NSIS
// installer, D0 CF 11 E0 A1 B1 1A E1 an .msi. Linux: "!<arch>\n" followed by the member
// name "debian-binary" a Debian package; the Windows kinds are refused there.
// Error: "invalid updater binary format".
[[nodiscard]] Result<PackageKind> detect_package_kind(std::span<const std::uint8_t> bytes, Platform platform);

// Quotes one argument for the NSIS installer's command line (backslashes before a quote
// doubled, the quote escaped; quoted when empty or holding a blank, a tab or "/").
[[nodiscard]] std::string quote_nsis_argument(std::string_view arg);

// Escapes one argument for the LAUNCHAPPARGS property of msiexec.
[[nodiscard]] std::string escape_msi_launch_argument(std::string_view arg);

// "/P" "/R" "/UPDATE" "/ARGS" <program args quoted> <installer args as they are>.
[[nodiscard]] std::vector<std::string> nsis_arguments(InstallMode mode, const std::vector<std::string>& program_args,
                                                      const std::vector<std::string>& installer_args);

// "/i" "\"<msi>\"" "/passive" "/promptrestart" <installer args> "AUTOLAUNCHAPP=True"
// "LAUNCHAPPARGS=\"<escaped program args joined by blanks>\"".
[[nodiscard]] std::vector<std::string> msi_arguments(InstallMode mode, const std::string& msi_path,
                                                     const std::vector<std::string>& program_args,
                                                     const std::vector<std::string>& installer_args);

// The list joined by single blanks.
[[nodiscard]] std::string join_parameters(const std::vector<std::string>& arguments);

// "<SYSTEMROOT>\System32\msiexec.exe", or "msiexec.exe" without SYSTEMROOT.
[[nodiscard]] std::string msiexec_program(const std::optional<std::string>& system_root);

}  // namespace velumo::updater
