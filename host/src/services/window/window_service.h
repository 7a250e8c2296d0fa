#pragma once
// The window and web-view queries and the application events of the bridge. The service
// is built before the window exists: calls made before attach() (or after detach()) answer
// "the window is not ready yet". Every handler answers on the calling thread (the main
// thread); attach(), detach() and page_gone() run there too.
//
// Error texts:
//   "the window is not ready yet"
//   "window `<label>` not found: the program has only the window `main`"   (a `label` argument)
//   "webview `<label>` not found: the program has only the webview `main`"
//   "unknown app event `<name>`: focus, resized, moved, themeChanged and exitRequested exist"
//   and the argument readers' texts (bridge/args.h).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/channel.h"
#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "ports/window_queries.h"

namespace velumo::window {

class WindowService {
 public:
  WindowService();

  // Operation name → handler (bridge/operation_table.h). Positions are {x, y}, sizes
  // {width, height}, both physical pixels; a monitor is {name, position, size, scaleFactor,
  // workArea: {position, size}}.
  //   getAllWindows → ["main"]; getAllWebviews → [{label: "main", windowLabel: "main"}]
  //   scaleFactor, innerPosition, outerPosition, innerSize, outerSize, is* flags, title,
  //   theme ("dark"/"light"), currentMonitor / primaryMonitor (monitor or null),
  //   availableMonitors (list), monitorFromPoint {x, y} (monitor or null), cursorPosition,
  //   webviewPosition, webviewSize; toggleMaximize and toggleDevtools answer null.
  //   registerAppListener {event, handler: channel} → listener id (u32, from 1);
  //   removeAppListener {event, id} → null, also for an id that is not registered.
  [[nodiscard]] bridge::OperationRows handlers();

  // The window is ready / about to go; `queries` must outlive the attachment.
  void attach(platform::WindowQueries* queries);
  void detach();
  // The page was reloaded or left: its listeners go.
  void page_gone();

  struct Listener {
    std::string event;
    std::shared_ptr<bridge::Channel> channel;
  };
  struct State {
    platform::WindowQueries* queries = nullptr;
    bool watching = false;  // queries->watch() was called on this attachment
    std::map<std::uint32_t, Listener> listeners;
    std::uint32_t next_id = 1;
    void emit(const platform::WindowEvent& event);
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::window
