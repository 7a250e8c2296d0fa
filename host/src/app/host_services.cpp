#include "app/host_services.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "bridge/fs_scope.h"
#include "services/host/host_operations.h"
#include "services/desktop/desktop_service.h"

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

HostServices::HostServices(const ConfigContext& context, platform::Ports ports, std::vector<std::string> args)
    : post_to_main_(std::move(ports.post_to_main)),
      shell_(std::move(ports.shell)),
      lanes_(post_to_main_),
      launcher_(std::move(ports.launcher)),
      file_system_(std::move(ports.file_system)),
      exit_(*launcher_, args),
      process_(exit_),
      updater_(context.updater_settings, with_args(context.updater_context, args), std::move(ports.http), exit_,
               lanes_.network, file_system_, temp_root()),
      fs_scope_(std::make_shared<bridge::FsScope>(context.fs_allow, context.fs_deny)),
      dialog_(std::move(ports.dialogs), fs_scope_, context.product_name),
      // One snapshot of the environment (variables only, no disk access) for the file
      // operations' base folders and the path operations alike.
      folders_(std::move(ports.folders)),
      fs_(fs_scope_, folders_, file_system_, lanes_.local),
      // events, paths, images: the decoder loads its loaders on its first image only.
      paths_(folders_, lanes_.local),
      images_(std::move(ports.image_decoder), fs_scope_, file_system_, lanes_.local),
      menus_([this](std::string_view event, const nlohmann::json& payload) { events_.emit(event, payload); }),
      // The tray reaches the session bus with its first icon, never at start-up.
      tray_(ports.tray(menus_.model()),
            [this](std::string_view event, const nlohmann::json& payload) { events_.emit(event, payload); }),
      // The library's folder is named from the environment; nothing is read before the
      // page's first call.
      pictures_(folders_, ports.file_manager, lanes_.local) {
  add(process_.handlers());
  add(updater_.handlers());
  add(dialog_.handlers());
  add(fs_.handlers());
  // window queries
  add(window_.handlers());
  // desktop service (clipboard, notices, the file manager): none touches the desktop before
  // its first use. It shows the file the file service saved last.
  // Its drag files go to the cache folder, written on the local lane.
  add(desktop::DesktopService({std::move(ports.clipboard), std::move(ports.notifier), std::move(ports.file_manager),
                               std::move(ports.picture_drag), file_system_},
                              fs_.saved_file(), folders_, lanes_.local)
          .handlers());
  // events, paths, images
  add(events_.handlers());
  add(paths_.handlers());
  add(images_.handlers());
  add(menus_.handlers());
  add(tray_.handlers());
  add(pictures_.handlers());
  add(host::token_store_operations(lanes_.local, std::move(ports.secrets)));
  const auto& kind = context.updater_context.installer_kind;
  add(host::app_info_operations(
      host::AppInfo{context.product_name, context.version, context.identifier, ports.shell_version,
                    kind ? std::optional<std::string>(updater::installer_kind_name(*kind)) : std::nullopt}));
}

void HostServices::add(bridge::OperationRows rows) {
  for (auto& [name, operation] : rows) {
    // Two services answering one name would leave one of them unreachable, and its access
    // would depend on the order of registration.
    if (!operations_.emplace(name, std::move(operation)).second)
      throw std::logic_error("the operation " + name + " is registered twice");
  }
}

}  // namespace velumo::app
