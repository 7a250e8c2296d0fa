#include "core/config_context.h"

#include <stdexcept>

#include "velumo/config_constants.h"

namespace velumo {

ConfigContext build_config_context(const assets::AssetTable& bundle, std::span<const std::uint8_t, 4096> icon) {
  if (!bundle.find("/index.html")) throw std::runtime_error("the UI bundle has no /index.html");
  return ConfigContext{
      .product_name = std::string(config::kProductName),
      .version = std::string(config::kVersion),
      .identifier = std::string(config::kIdentifier),
      .window = WindowSettings{std::string(config::kWindowLabel), std::string(config::kWindowTitle),
                               std::string(config::kWindowUrl), config::kWindowWidth, config::kWindowHeight,
                               config::kWindowMinWidth, config::kWindowMinHeight, config::kWindowCenter},
      .window_icon_rgba = icon,
      .bundle = &bundle,
      .updater_section = nlohmann::json::parse(config::kUpdaterSection),
      .fs_scope = nlohmann::json::parse(config::kFsScope),
      .permissions = bridge::build_permission_list(),
  };
}

}  // namespace velumo
