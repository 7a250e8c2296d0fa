#pragma once
// What the updater knows about the running program (fixed at build and start-up).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/updater/semver.h"

namespace velumo::updater {

// The installer package the program was shipped in, written at packaging.
enum class InstallerKind { kDeb, kRpm, kAppImage, kMsi, kNsis, kApp };

// "deb", "rpm", "appimage", "msi", "nsis", "app".
[[nodiscard]] std::string_view installer_kind_name(InstallerKind kind);

// The kind of one of those names; nullopt for any other text (the empty stamp of a build
// that was not packaged among them).
[[nodiscard]] std::optional<InstallerKind> parse_installer_kind(std::string_view name);

// The system an update installs on: which packages are accepted and how they are installed
// (Windows: NSIS and Windows Installer programs, started after the program ends; Linux: a
// Debian package, installed by the system's package tool while the program waits).
enum class Platform { kWindows, kLinux };

// The platform this program was built for. Code decides by a value, not by #ifdef, so that
// the unit tests run the Windows and the Linux behaviour in the same build.
#ifdef _WIN32
inline constexpr Platform kBuildPlatform = Platform::kWindows;
#else
inline constexpr Platform kBuildPlatform = Platform::kLinux;
#endif

// The architecture the program was built for, as update servers name it ("x86_64",
// "aarch64", "i686", "armv7"): the package that fits is the one for this binary.
[[nodiscard]] std::string_view build_arch();

// The defaults describe the Windows program; platform_context() gives the running one's.
struct UpdaterContext {
  std::string product_name = "Velumo";
  Version current_version;
  std::optional<InstallerKind> installer_kind = InstallerKind::kNsis;  // none: never set
  Platform platform = Platform::kWindows;
  std::string target = "windows";
  std::string arch = "x86_64";
  std::string user_agent;         // product token "name/version"
  std::vector<std::string> args;  // the start-up command line; [0] is the program path
};

// Target "windows" or "linux", the build's architecture, and the stamped installer kind.
[[nodiscard]] UpdaterContext platform_context(Platform platform, std::optional<InstallerKind> kind);

// The User-Agent product token of update requests: "velumo-updater/<version>".
[[nodiscard]] std::string make_user_agent(const Version& version);

}  // namespace velumo::updater
