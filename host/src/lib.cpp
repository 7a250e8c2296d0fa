#include "lib.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "assets/asset_handler.h"
#include "core/config_context.h"
#include "core/random.h"
#include "core/stack_thread.h"
#include "core/window_icon.h"
#include "platform/shell.h"

namespace velumo {
namespace {

constexpr const char* kAppScheme = "velumo";
constexpr const char* kIpcScheme = "ipc";
constexpr const char* kOrigin = "velumo://localhost";
constexpr std::size_t kContextStack = 8u << 20;

int fatal_start(const std::string& detail) {
  std::fprintf(stderr, "Při spouštění aplikace došlo k chybě: %s\n", detail.c_str());
  return 1;
}

}  // namespace

int run(int, char**) {
  // 1. Per-launch bridge key.
  auto key = make_bridge_key();
  if (!key) return fatal_start(key.error().message);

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

  // 5. The window `main` and its web view; 6. the event loop.
  platform::ShellSettings settings;
  settings.window = context->window;
  settings.icon_rgba = context->window_icon_rgba;
  settings.identifier = context->identifier;
  settings.app_scheme = kAppScheme;
  settings.ipc_scheme = kIpcScheme;
  const assets::AssetTable* bundle = context->bundle;
  settings.serve_asset = [bundle](const std::string& url) { return assets::handle_asset_request(*bundle, url, kOrigin); };
  settings.on_ipc = [](platform::IpcRequest, platform::IpcReply) {};

  auto status = platform::run_shell(std::move(settings), nullptr);
  if (!status) return fatal_start(status.error().message);
  return *status;
}

}  // namespace velumo
