#pragma once
// Port: the window shell with its embedded web view. The GTK backend implements it in
// backends/linux/gtk/, the Win32 + WebView2 backend in backends/windows/shell/.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_handler.h"
#include "bridge/invoke.h"
#include "core/result.h"
#include "model/window_settings.h"

namespace velumo::platform {

// Takes the outcome of a call of the page (bridge/invoke.h) once, from any thread; the
// shell answers the page on the main thread. A Drop, or dropping it without a call,
// leaves the page's call pending.
using BridgeReply = std::function<void(bridge::BridgeOutcome)>;

// Where the page lives as the backend's web view sees it, and the system's name the page is
// told. The gate takes the calls of pages of `app_origin` as local, the asset handler allows
// `app_origin`, and the bridge script sends raw-body calls to "<ipc_base>/<operation>". Fixed
// for a backend: the page's web storage belongs to its origin.
struct PageOrigins {
  std::string app_origin;  // WebKitGTK: "velumo://localhost"; WebView2: "http://velumo.localhost"
  std::string ipc_base;    // WebKitGTK: "ipc://localhost"; WebView2: "http://velumo.localhost/ipc"
  std::string os_name;     // "linux", "windows"
};

struct ShellSettings {
  WindowSettings window;
  std::span<const std::uint8_t> icon_rgba;  // 32x32 RGBA
  std::string identifier;                       // names the persistent data folder
  std::string app_scheme;                       // "velumo": origin velumo://localhost (WebView2: http://velumo.localhost)
  std::string ipc_scheme;                       // "ipc" (WebView2: the path /ipc of the app origin)
  std::string message_handler;                  // script message handler with reply, e.g. "velumo"
  std::vector<std::string> user_scripts;        // injected at document start, top frame
  std::function<assets::AssetResponse(const std::string& url)> serve_asset;  // main thread
  // Both transports' calls (script messages and ipc:// requests); main thread.
  std::function<void(bridge::BridgeCall, BridgeReply)> on_bridge_call;
  std::function<void()> on_page_gone;  // the page was reloaded or left: forget its resources
};

// The running shell as the rest of the host sees it.
class Shell {
 public:
  virtual ~Shell() = default;
  // Hands a JSON message to the page's one fixed receiving function. Any thread; on the
  // main thread at once, from elsewhere through the main loop.
  virtual void send_to_page(std::string json_message) = 0;
  // Ends the event loop; run() then returns `status`. Any thread.
  virtual void quit(int status) = 0;
};

}  // namespace velumo::platform
