#pragma once
// Port: icons in the desktop's tray (on Linux the StatusNotifierItem protocol). The GTK
// backend implements it in backends/linux/gtk/gdbus_tray*.cpp; the page's operations are in
// services/tray/. Main thread only, callbacks included.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "model/menu_model.h"

namespace velumo::platform {

// Everything the desktop shows of one icon. An icon without `icon` shows the program's
// own icon; `visible` false keeps the icon registered but asks the tray to hide it.
struct TrayIconState {
  std::string id;
  std::optional<menus::ItemIcon> icon;
  std::string tooltip;
  std::string title;
  bool visible = true;
  std::shared_ptr<menus::MenuItem> menu;  // a submenu-kind item, or null for no menu
};

// The user activated the icon itself (not an item of its menu): `primary` is the usual
// click, `secondary` the middle click of most trays. x, y: screen position as the tray
// host reports it (0, 0 when it does not know).
struct TrayClick {
  enum class Kind { primary, secondary } kind = Kind::primary;
  int x = 0;
  int y = 0;
};

// One icon on the desktop; destroying it takes the icon off the desktop.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Shows `state` in place of the previous one; the tray hears only what changed.
  virtual void update(const TrayIconState& state) = 0;
};

class SystemTray {
 public:
  virtual ~SystemTray() = default;
  // Puts an icon on the desktop. Where no tray host runs yet the icon still succeeds and
  // appears once one starts. Fails only when the session bus cannot be reached, with
  // "the session bus could not be reached: <reason>". `on_click` runs for every click on
  // the icon while it exists; a click on an item of its menu goes to the menu model.
  [[nodiscard]] virtual Result<std::unique_ptr<TrayIcon>> add(const TrayIconState& state,
                                                              std::function<void(TrayClick)> on_click) = 0;
};

}  // namespace velumo::platform
