/*
 * Assembles the start-up configuration from compiled-in constants, then derives the updater's and
 * file scope's settings from the fields just filled, so the derivations must follow the aggregate.
 * A missing index page, malformed JSON constant or unparsable version throws; updater settings
 * that cannot be read come back as an error value.
 */
#include "core/config_context.h"

#include <stdexcept>

#include "services/updater/semver.h"
#include "velumo/config_constants.h"

namespace velumo {

Result<ConfigContext> build_config_context(const assets::AssetTable& bundle, std::span<const std::uint8_t, 4096> icon,
                                           std::string_view installer_stamp) {
  if (!bundle.find("/index.html")) throw std::runtime_error("the UI bundle has no /index.html");
  // The context keeps the bundle's address and a view of the icon's pixels, not copies, so both
  // must outlive it.
  ConfigContext context{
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

  auto settings = updater::read_settings(context.updater_section);
  if (!settings) return std::unexpected(settings.error());
  context.updater_settings = std::move(*settings);

  auto version = updater::parse_version(context.version);
  if (!version) throw std::runtime_error("the configured version is not semantic: " + version.error().message);
  context.updater_context =
      updater::platform_context(updater::kBuildPlatform, updater::parse_installer_kind(installer_stamp));
  // These assignments must follow platform_context, whose result replaces the whole
  // updater_context.
  context.updater_context.product_name = context.product_name;
  context.updater_context.current_version = *version;
  context.updater_context.user_agent = updater::make_user_agent(*version);

  // A missing key gives an empty list; a value that is not a list of strings throws.
  context.fs_allow = context.fs_scope.value("allow", std::vector<std::string>{});
  context.fs_deny = context.fs_scope.value("deny", std::vector<std::string>{});
  return context;
}

}  // namespace velumo
