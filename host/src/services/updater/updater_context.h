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

struct UpdaterContext {
  std::string product_name = "Velumo";
  Version current_version;
  std::optional<InstallerKind> installer_kind = InstallerKind::kNsis;  // none: never set
  std::string target = "windows";
  std::string arch = "x86_64";
  std::string user_agent;         // product token "name/version"
  std::vector<std::string> args;  // the start-up command line; [0] is the program path
};

// The User-Agent product token of update requests: "velumo-updater/<version>".
[[nodiscard]] std::string make_user_agent(const Version& version);

}  // namespace velumo::updater
