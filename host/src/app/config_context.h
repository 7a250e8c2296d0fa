#pragma once
// The configuration context: built once at start-up from build-time constants and
// only read afterwards (immutable for the life of the process). The services are built
// from it and from nothing else that the configuration says.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_table.h"
#include "core/result.h"
#include "model/window_settings.h"
#include "services/updater/settings.h"
#include "services/updater/updater_context.h"

namespace velumo {

struct ConfigContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowSettings window;
  std::span<const std::uint8_t, 4096> window_icon_rgba;
  const assets::AssetTable* bundle = nullptr;
  nlohmann::json updater_section;  // as configured; read into updater_settings
  nlohmann::json fs_scope;         // {"allow": [...], "deny": [...]}; read into fs_allow / fs_deny

  // What the services are built from.
  updater::UpdaterSettings updater_settings;
  // Target, architecture, installer kind (as stamped), name, version and User-Agent; the
  // command line is added when the service is built.
  updater::UpdaterContext updater_context;
  std::vector<std::string> fs_allow;  // glob patterns of the file-system scope
  std::vector<std::string> fs_deny;
};

// Builds the context from the generated constants and the installer kind the packaging
// step stamped ("" when the program was not packaged). Runs on the thread that asks.
// Fails with the updater section's error (updater/settings.h) when the section cannot be
// read. Throws only on a malformed build (the constants are checked when the program is
// built): a UI bundle without /index.html, a version that is not semantic.
[[nodiscard]] Result<ConfigContext> build_config_context(const assets::AssetTable& bundle,
                                                         std::span<const std::uint8_t, 4096> icon,
                                                         std::string_view installer_stamp);

}  // namespace velumo
