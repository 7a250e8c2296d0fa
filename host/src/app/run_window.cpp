#include "app/run_window.h"

#include <atomic>
#include <memory>

#include "app/start_failure.h"
#include "assets/asset_handler.h"
#include "bridge/dispatcher.h"
#include "bridge/page_channels.h"
#include "bridge/page_scripts.h"
#include "bridge/permissions.h"
#include "ports/menu_view.h"
#include "ports/shell.h"
#include "ports/window_queries.h"

namespace velumo::app {
namespace {

constexpr const char* kAppScheme = "velumo";
constexpr const char* kIpcScheme = "ipc";

}  // namespace

int run_window(const ConfigContext& context, HostServices& services, const std::string& key) {
  const platform::ShellPorts& ports = services.shell();
  // The backend's web view names the page's origin (velumo://localhost on WebKitGTK,
  // http://velumo.localhost on WebView2).
  const platform::PageOrigins& page = ports.page;
  // Channel messages travel to the page as JSON data through the shell, once it exists.
  platform::Shell* shell_on_main = nullptr;  // main thread only
  bridge::PageChannels channels(services.post_to_main(), [&shell_on_main](const std::string& json) {
    if (shell_on_main) shell_on_main->send_to_page(json);
  });
  // The gate's list comes from the operations themselves: each registered with its access.
  bridge::OperationRegistry operations = services.take_operations();
  bridge::PermissionList permissions = bridge::build_permission_list(operations);
  bridge::Dispatcher dispatcher(key, page.app_origin, std::move(permissions), std::move(operations), channels);

  platform::ShellSettings settings;
  settings.window = context.window;
  settings.icon_rgba = context.window_icon_rgba;
  settings.identifier = context.identifier;
  settings.app_scheme = kAppScheme;
  settings.ipc_scheme = kIpcScheme;
  settings.message_handler = "velumo";
  settings.user_scripts = bridge::page_scripts({key, page.os_name, page.ipc_base});
  const assets::AssetTable* bundle = context.bundle;
  settings.serve_asset = [bundle, origin = page.app_origin](const std::string& url) {
    return assets::handle_asset_request(*bundle, url, origin);
  };
  settings.on_bridge_call = [&dispatcher](bridge::BridgeCall call, platform::BridgeReply reply) {
    dispatcher.dispatch(std::move(call), std::move(reply));
  };
  // The page's app and event listeners go with it (window queries, events).
  events::EventsService& page_events = services.events();
  settings.on_page_gone = [&dispatcher, &services, &page_events] {
    services.tray().page_gone();
    dispatcher.page_gone();
    services.window().page_gone();
    page_events.page_gone();
    services.menus().page_gone();
  };

  // Restart and exit end the event loop with a code; the exit clean-up empties every
  // resource table.
  process::ExitController& exit = services.exit();
  std::atomic<platform::Shell*> running{nullptr};
  exit.set_loop_exit_request([&running](int code) {
    platform::Shell* shell = running.load();
    if (!shell) return false;
    shell->quit(code);
    return true;
  });
  exit.set_cleanup_hook([&dispatcher, &page_events] {
    dispatcher.page_gone();
    page_events.page_gone();
  });

  // window queries: attached once the window exists, detached before it goes.
  std::unique_ptr<platform::WindowQueries> window_queries;
  // menus: the view builds no widget before the page shows a menu.
  std::unique_ptr<platform::MenuView> menu_view;
  auto status = ports.run(std::move(settings), [&](platform::Shell& shell) {
    running = &shell;
    shell_on_main = &shell;
    window_queries = ports.window_queries();
    services.window().attach(window_queries.get());
    menu_view = ports.menu_view(services.menus().model(), context.window.min_width, context.window.min_height);
    services.menus().attach(menu_view.get());
  });
  services.menus().detach();
  menu_view.reset();
  services.window().detach();
  window_queries.reset();
  running = nullptr;
  shell_on_main = nullptr;
  if (!status) return fatal_start(status.error().message);
  return exit.on_loop_ended(*status);
}

}  // namespace velumo::app
