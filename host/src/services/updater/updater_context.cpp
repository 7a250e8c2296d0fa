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

std::string make_user_agent(const Version& version) { return "velumo-updater/" + version.to_string(); }

}  // namespace velumo::updater
