/*
 * Turns the build-time constants, the UI bundle and the installer stamp into the one context
 * object the services are built from. The two JSON sections are parsed first, typed settings and
 * scope lists are then read out of them, and the sections themselves are moved into the result
 * last. A section that parses as JSON but is refused by the settings reader comes back as an error
 * value, while the other failures checked here throw.
 */
#include "app/config_context.h"

#include <stdexcept>

#include "services/updater/semver.h"
#include "velumo/config_constants.h"

namespace velumo {

Result<ConfigContext> build_config_context(const assets::AssetTable& bundle, std::span<const std::uint8_t, 4096> icon,
                                           std::string_view installer_stamp) {
  if (!bundle.find("/index.html")) throw std::runtime_error("the UI bundle has no /index.html");
  nlohmann::json updater_section = nlohmann::json::parse(config::kUpdaterSection);
  // Parsing throws on malformed JSON, so a broken constant does not come back as an error Result.
  nlohmann::json fs_scope = nlohmann::json::parse(config::kFsScope);

  auto settings = updater::read_settings(updater_section);
  if (!settings) return std::unexpected(settings.error());
  auto version = updater::parse_version(config::kVersion);
  if (!version) throw std::runtime_error("the configured version is not semantic: " + version.error().message);
  updater::UpdaterContext updater_context =
      updater::platform_context(updater::kBuildPlatform, updater::parse_installer_kind(installer_stamp));
  updater_context.product_name = std::string(config::kProductName);
  updater_context.current_version = *version;
  updater_context.user_agent = updater::make_user_agent(*version);
  auto fs_allow = fs_scope.value("allow", std::vector<std::string>{});
  auto fs_deny = fs_scope.value("deny", std::vector<std::string>{});

  // The icon span and the bundle pointer refer to the caller's data, so both must outlive the
  // context.
  return ConfigContext{
      .product_name = std::string(config::kProductName),
      .version = std::string(config::kVersion),
      .identifier = std::string(config::kIdentifier),
      .window = WindowSettings{std::string(config::kWindowLabel), std::string(config::kWindowTitle),
                               std::string(config::kWindowUrl), config::kWindowWidth, config::kWindowHeight,
                               config::kWindowMinWidth, config::kWindowMinHeight, config::kWindowCenter},
      .window_icon_rgba = icon,
      .bundle = &bundle,
      .updater_section = std::move(updater_section),
      .fs_scope = std::move(fs_scope),
      .updater_settings = std::move(*settings),
      .updater_context = std::move(updater_context),
      .fs_allow = std::move(fs_allow),
      .fs_deny = std::move(fs_deny),
  };
}

}  // namespace velumo
