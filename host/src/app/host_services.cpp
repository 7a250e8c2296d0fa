#include "app/host_services.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "bridge/fs_scope.h"
#include "bridge/host_operations.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/notifier.h"
#include "services/desktop/desktop_service.h"
#include "platform/main_loop.h"
#include "platform/process_launcher_factory.h"
#include "platform/secret_store.h"
#include "platform/curl/curl_http_client.h"
// events, paths, images
#include "platform/gtk/pixbuf_image_decoder.h"
#include "platform/posix/posix_folder_environment.h"
// the tray
#include "platform/tray.h"

namespace velumo::app {
namespace {

std::filesystem::path temp_root() {
  std::error_code error;
  auto root = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : root;
}

updater::UpdaterContext with_args(updater::UpdaterContext context, std::vector<std::string> args) {
  context.args = std::move(args);
  return context;
}

}  // namespace

HostServices::HostServices(const ConfigContext& context, std::vector<std::string> args)
    : lanes_(platform::post_to_main),
      launcher_(platform::make_process_launcher()),
      exit_(*launcher_, args),
      process_(exit_),
      updater_(context.updater_settings, with_args(context.updater_context, args),
               std::make_shared<updater::CurlHttpClient>(), exit_, lanes_.network, temp_root()),
      fs_scope_(std::make_shared<bridge::FsScope>(context.fs_allow, context.fs_deny)),
      dialog_(platform::make_system_dialogs(), fs_scope_, context.product_name),
      // One snapshot of the environment (variables only, no disk access) for the file
      // operations' base folders and the path operations alike.
      folders_(platform::posix_folder_environment(context.identifier)),
      fs_(fs_scope_, folders_, lanes_.local),
      // events, paths, images: the decoder loads gdk-pixbuf's loaders on its first image only.
      paths_(folders_, lanes_.local),
      images_(std::make_shared<platform::PixbufImageDecoder>(), fs_scope_, lanes_.local),
      menus_([this](std::string_view event, const nlohmann::json& payload) { events_.emit(event, payload); }),
      // The tray reaches the session bus with its first icon, never at start-up.
      tray_(platform::make_system_tray(menus_.model(), "velumo"),
            [this](std::string_view event, const nlohmann::json& payload) { events_.emit(event, payload); }) {
  add(process_.handlers());
  add(updater_.handlers());
  add(dialog_.handlers());
  add(fs_.handlers());
  // window queries
  add(window_.handlers());
  // desktop service (clipboard, notices): neither touches the desktop before first use.
  add(desktop::DesktopService(platform::make_system_clipboard(),
                              platform::make_system_notifier(context.product_name, "velumo"))
          .handlers());
  // events, paths, images
  add(events_.handlers());
  add(paths_.handlers());
  add(images_.handlers());
  add(menus_.handlers());
  add(tray_.handlers());
  bridge::register_token_store(
      operations_, lanes_.local,
      std::shared_ptr<platform::SecretStore>(platform::make_system_secret_store(context.identifier)));
  const auto& kind = context.updater_context.installer_kind;
  bridge::register_shell_operations(
      operations_, bridge::AppInfo{context.product_name, context.version, context.identifier, platform::shell_version(),
                                   kind ? std::optional<std::string>(updater::installer_kind_name(*kind)) : std::nullopt});
}

void HostServices::add(std::vector<std::pair<std::string, bridge::Handler>> handlers) {
  for (auto& [name, handler] : handlers) operations_.insert_or_assign(std::move(name), std::move(handler));
}

}  // namespace velumo::app
