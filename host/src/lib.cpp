#include "lib.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <atomic>
#include <optional>

#include "assets/asset_handler.h"
#include "bridge/channel.h"
#include "bridge/dispatcher.h"
#include "bridge/fs_scope.h"
#include "bridge/host_operations.h"
#include "bridge/page_scripts.h"
#include "core/config_context.h"
#include "core/random.h"
#include "core/stack_thread.h"
#include "core/window_icon.h"
#include "core/lanes.h"
#include "platform/dialogs.h"
#include "platform/main_loop.h"
#include "platform/process_launcher_factory.h"
#include "platform/secret_store.h"
#include "platform/shell.h"
#include "services/dialog/dialog_service.h"
#include "services/fs/fs_service.h"
#include "services/process/exit_controller.h"
#include "services/process/process_service.h"
#include "platform/curl/curl_http_client.h"
#include "services/updater/semver.h"
#include "services/updater/settings.h"
#include "services/updater/updater_service.h"
#include "velumo/config_constants.h"

namespace velumo {
namespace {

constexpr const char* kAppScheme = "velumo";
constexpr const char* kIpcScheme = "ipc";
constexpr const char* kOrigin = "velumo://localhost";
constexpr const char* kIpcOrigin = "ipc://localhost";
constexpr std::size_t kContextStack = 8u << 20;

int fatal_start(const std::string& detail) {
  std::fprintf(stderr, "Při spouštění aplikace došlo k chybě: %s\n", detail.c_str());
  return 1;
}

// Channel messages travel to the page as JSON data through the shell, once it exists.
class PageChannelSink final : public bridge::ChannelSink {
 public:
  void attach(platform::Shell* shell) { shell_ = shell; }
  void deliver(std::uint32_t id, std::uint64_t index, const nlohmann::json& message) override {
    send(nlohmann::json{{"id", id}, {"index", index}, {"message", message}});
  }
  void end(std::uint32_t id, std::uint64_t end_index) override { send(nlohmann::json{{"id", id}, {"end", end_index}}); }

 private:
  void send(const nlohmann::json& data) {
    if (platform::Shell* shell = shell_.load())
      shell->send_to_page(data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  std::atomic<platform::Shell*> shell_{nullptr};
};

}  // namespace

int run(int argc, char** argv) {
  // 1. Per-launch bridge key.
  auto key = make_bridge_key();
  if (!key) return fatal_start(key.error().message);

  // 2. The injected page scripts, filled in.
  std::vector<std::string> scripts = bridge::page_scripts({*key, "linux", kIpcOrigin});

  // 3. The services register their operations, in order: restart-and-exit, update,
  //    dialogs, file system; then the host's own operations.
  // Threads: the main loop, the local lane (files, token store) and the network lane
  // (updates); see core/lanes.h. Nothing waiting on a server can delay local work.
  HostLanes lanes(platform::post_to_main);
  auto channels = std::make_shared<PageChannelSink>();
  bridge::OperationRegistry operations;
  auto add = [&operations](std::vector<std::pair<std::string, bridge::Handler>> handlers) {
    for (auto& [name, handler] : handlers) operations.insert_or_assign(std::move(name), std::move(handler));
  };

  auto launcher = platform::make_process_launcher();
  process::ExitController exit(*launcher, std::vector<std::string>(argv, argv + argc));
  process::ProcessService process_service(exit);
  add(process_service.handlers());

  auto updater_settings = updater::read_settings(nlohmann::json::parse(config::kUpdaterSection));
  if (!updater_settings) return fatal_start(updater_settings.error().message);
  // Target and architecture of this build; the installer kind as the packaging step stamped it.
  const auto installer_kind = updater::parse_installer_kind(VELUMO_INSTALLER_KIND);
  updater::UpdaterContext updater_context = updater::platform_context(updater::kBuildPlatform, installer_kind);
  updater_context.product_name = std::string(config::kProductName);
  updater_context.current_version = updater::parse_version(config::kVersion).value();
  updater_context.user_agent = updater::make_user_agent(updater_context.current_version);
  updater_context.args = std::vector<std::string>(argv, argv + argc);
  std::error_code temp_error;
  auto temp_root = std::filesystem::temp_directory_path(temp_error);
  if (temp_error) temp_root = "/tmp";
  updater::UpdaterService updater_service(std::move(*updater_settings), std::move(updater_context),
                                          std::make_shared<updater::CurlHttpClient>(), exit, lanes.network, temp_root);
  add(updater_service.handlers());

  // Dialogs, then the file system; both share the file-system scope, whose grant list the
  // dialogs fill. The configured patterns come from the build-time constants.
  const auto fs_scope_config = nlohmann::json::parse(config::kFsScope);
  auto fs_scope = std::make_shared<bridge::FsScope>(fs_scope_config.value("allow", std::vector<std::string>{}),
                                                    fs_scope_config.value("deny", std::vector<std::string>{}));
  dialog::DialogService dialog_service(platform::make_system_dialogs(), fs_scope, std::string(config::kProductName));
  add(dialog_service.handlers());
  fs::FsService fs_service(fs_scope, fs::FolderEnvironment::system(std::string(config::kIdentifier)), lanes.local);
  add(fs_service.handlers());

  bridge::register_token_store(operations, lanes.local,
                               std::shared_ptr<platform::SecretStore>(platform::make_system_secret_store(
                                   std::string(config::kIdentifier))));
  bridge::register_shell_operations(operations, bridge::AppInfo{std::string(config::kProductName),
                                                                std::string(config::kVersion),
                                                                std::string(config::kIdentifier),
                                                                platform::shell_version(),
                                                                installer_kind
                                                                    ? std::optional<std::string>(updater::installer_kind_name(*installer_kind))
                                                                    : std::nullopt});

  // 4. Configuration context on a thread of its own with an 8 MiB stack.
  std::optional<ConfigContext> context;
  bool panicked = false;
  auto thread = run_on_thread_with_stack(kContextStack, [&] {
    try {
      context = build_config_context(assets::embedded_bundle(), window_icon_rgba());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "generated context panicked during creation: %s\n", e.what());
      panicked = true;
    } catch (...) {
      std::fprintf(stderr, "generated context panicked during creation\n");
      panicked = true;
    }
  });
  if (!thread) {
    std::fprintf(stderr, "%s\n", thread.error().message.c_str());
    return 101;
  }
  if (panicked || !context) return 101;

  // 5. The window `main`, its web view and the bridge; 6. the event loop.
  bridge::Dispatcher dispatcher(*key, kOrigin, context->permissions, std::move(operations), channels);
  platform::ShellSettings settings;
  settings.window = context->window;
  settings.icon_rgba = context->window_icon_rgba;
  settings.identifier = context->identifier;
  settings.app_scheme = kAppScheme;
  settings.ipc_scheme = kIpcScheme;
  settings.message_handler = "velumo";
  settings.user_scripts = std::move(scripts);
  const assets::AssetTable* bundle = context->bundle;
  settings.serve_asset = [bundle](const std::string& url) { return assets::handle_asset_request(*bundle, url, kOrigin); };
  settings.on_ipc = [&dispatcher](platform::IpcRequest request, platform::IpcReply reply) {
    dispatcher.dispatch(bridge::BridgeCall{std::move(request.url), std::move(request.page_url),
                                           std::move(request.headers), std::move(request.body)},
                        [reply = std::move(reply)](bridge::BridgeAnswer answer) {
                          reply(platform::IpcResponse{answer.status, "application/json", std::move(answer.body)});
                        });
  };
  settings.on_page_gone = [&dispatcher] { dispatcher.page_gone(); };

  // Restart and exit end the event loop with a code; the exit clean-up empties every
  // resource table.
  std::atomic<platform::Shell*> running{nullptr};
  exit.set_loop_exit_request([&running](int code) {
    platform::Shell* shell = running.load();
    if (!shell) return false;
    shell->quit(code);
    return true;
  });
  exit.set_cleanup_hook([&dispatcher] { dispatcher.page_gone(); });

  auto status = platform::run_shell(std::move(settings), [&](platform::Shell& shell) {
    running = &shell;
    channels->attach(&shell);
  });
  running = nullptr;
  channels->attach(nullptr);
  if (!status) return fatal_start(status.error().message);
  const int code = exit.on_loop_ended(*status);
  // Workers may still be waiting on the network (an update check against a silent
  // server, say). The window is gone and nothing they could finish matters any more,
  // so the process ends now instead of joining them.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace velumo
