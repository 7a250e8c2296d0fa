#pragma once
// The tray operations of the bridge: icons in the desktop's tray, kept in the calling
// page's resource table. All answered on the main thread, where the tray port lives.
//
//   trayNew        {id?: string, icon?: image handle (u32) | icon name (string),
//                   tooltip?: string, title?: string, menu?: menu handle (u32),
//                   visible?: bool (default true)} → handle (u32)
//                  Without an id the icon gets "tray-<n>", a text no live icon has.
//   trayGetById    {id: string} → handle, or null when no icon has that id
//   trayRemoveById {id: string} → null; the icon leaves the desktop and its handle becomes
//                  invalid. An unknown id succeeds too (like unlisten's unknown id): the
//                  icon is gone either way.
//   traySetIcon    {rid, icon: image handle | icon name | null} → null
//   traySetMenu    {rid, menu: menu handle | null} → null
//   traySetTooltip {rid, tooltip: string | null} → null
//   traySetTitle   {rid, title: string | null} → null
//   traySetVisible {rid, visible: bool} → null
// closeResource on a tray handle removes the icon as trayRemoveById does; a reload of the
// page removes all of its icons (page_gone()).
//
// Events: a click on the icon → "tray" {id, action: "activate" | "secondaryActivate",
// x, y}; a click on an item of its menu → "menu" (model/menu_model.h).
//
// Errors besides the bridge's argument texts (bridge/args.h):
//   "a tray icon with the id `X` already exists"                                  (trayNew)
//   "at most 64 tray icons can be shown at once"                                  (trayNew)
//   "invalid args `icon` for command `X`: invalid type: <what>, expected an image handle
//    or an icon name"
//   "menu item `<id>` is not a menu"     (an item handle given as the menu; as the menu
//                                        operations say it)
//   "The resource id N is invalid."  an unknown handle, a handle of another kind (an image
//                                    as the menu, a menu as the icon's rid), a removed icon
//   "the session bus could not be reached: <reason>"                              (trayNew)
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "bridge/resource_table.h"
#include "ports/tray.h"

namespace velumo::tray {

// Each icon holds a session-bus connection of its own; a page making icons in a loop
// stops here rather than at the bus's connection limit, which the program's other D-Bus
// users (the token store, notices) share.
inline constexpr std::size_t kMaxTrayIcons = 64;

// A tray icon as the page's resource table holds it: the table's entry is its only owner,
// so taking it out of the table (trayRemoveById, closeResource, the page going) takes the
// icon off the desktop. Main thread.
struct TrayResource {
  platform::TrayIconState state;
  std::unique_ptr<platform::TrayIcon> shown;
  std::uint32_t rid = 0;
  std::weak_ptr<bridge::ResourceTable> table;
};

class TrayService {
 public:
  // Delivers the "tray" event to the page (events::EventsService::emit).
  using Emit = std::function<void(std::string_view event, const nlohmann::json& payload)>;

  TrayService(std::shared_ptr<platform::SystemTray> tray, Emit emit);

  // Operation name → handler (bridge/operation_table.h); the handlers may outlive the service.
  [[nodiscard]] bridge::OperationRows handlers();

  // The page went away: its icons leave the desktop. Main thread.
  void page_gone();

  struct State {
    std::shared_ptr<platform::SystemTray> tray;
    Emit emit;
    std::map<std::string, std::weak_ptr<TrayResource>, std::less<>> by_id;
    std::uint64_t next_default_id = 1;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::tray
