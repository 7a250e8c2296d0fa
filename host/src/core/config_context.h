#pragma once
// The configuration context: built once at start-up from build-time constants and
// only read afterwards (immutable for the life of the process).
#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "assets/asset_table.h"
#include "bridge/permissions.h"

namespace velumo {

struct WindowSettings {
  std::string label;
  std::string title;
  std::string url;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool center = false;
};

struct ConfigContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowSettings window;
  std::span<const std::uint8_t, 4096> window_icon_rgba;
  const assets::AssetTable* bundle = nullptr;
  nlohmann::json updater_section;  // the update service reads the keys it knows
  nlohmann::json fs_scope;         // {"allow": [...], "deny": [...]}
  bridge::PermissionList permissions;
};

// Builds the context from the generated constants. Throws only on a malformed build
// (the constants are checked when the program is built).
[[nodiscard]] ConfigContext build_config_context(const assets::AssetTable& bundle,
                                                 std::span<const std::uint8_t, 4096> icon);

}  // namespace velumo
