/*
 * Converts installer kinds to names and back, reports the architecture the preprocessor selected,
 * and fills the platform-dependent part of the updater context.
 */
#include "services/updater/updater_context.h"

namespace velumo::updater {

std::string_view installer_kind_name(InstallerKind kind) {
  switch (kind) {
    case InstallerKind::kDeb: return "deb";
    case InstallerKind::kRpm: return "rpm";
    case InstallerKind::kAppImage: return "appimage";
    case InstallerKind::kMsi: return "msi";
    case InstallerKind::kNsis: return "nsis";
    case InstallerKind::kApp: return "app";
  }
  return "unknown";
}

std::optional<InstallerKind> parse_installer_kind(std::string_view name) {
  for (auto kind : {InstallerKind::kDeb, InstallerKind::kRpm, InstallerKind::kAppImage, InstallerKind::kMsi,
                    InstallerKind::kNsis, InstallerKind::kApp}) {
    // Comparing against installer_kind_name() keeps the spellings in one place. The match is
    // case-sensitive, so "MSI" gives nullopt. A new kind must also join the list above, or its
    // name will not parse.
    if (installer_kind_name(kind) == name) return kind;
  }
  return std::nullopt;
}

std::string_view build_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

UpdaterContext platform_context(Platform platform, std::optional<InstallerKind> kind) {
  // The version, user agent and start-up arguments keep their defaults here; target and arch are
  // replaced.
  UpdaterContext context;
  context.platform = platform;
  context.target = platform == Platform::kLinux ? "linux" : "windows";
  context.arch = std::string(build_arch());
  context.installer_kind = kind;
  return context;
}

std::string make_user_agent(const Version& version) { return "velumo-updater/" + version.to_string(); }

}  // namespace velumo::updater
