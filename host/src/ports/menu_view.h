#pragma once
// Port: the page's menus in the main window — the menu bar above the web view, popup
// menus, and the standard actions of the default menu. The GTK backend implements it in
// backends/linux/gtk/gtk_menu_view.cpp. The view follows the menu model (MenuModel::subscribe):
// what the page changes in a shown menu shows at once. Every method runs on the main
// thread.
#include <memory>
#include <optional>

#include "core/result.h"
#include "model/menu_model.h"

namespace velumo::platform {

// A point in the page's CSS pixels from the web view's top-left corner (what a mouse
// event's clientX/clientY say).
struct PagePoint {
  double x = 0;
  double y = 0;
};

class MenuView {
 public:
  virtual ~MenuView() = default;
  // Shows `menu` as the window's menu bar in place of any before; null removes the bar.
  // The page area keeps the window's minimum size: the window grows by the bar's height.
  virtual void set_window_menu(std::shared_ptr<menus::MenuItem> menu) = 0;
  // Pops `menu` up at `at`, or at the mouse pointer. Fails with the toolkit's reason when
  // the menu cannot be shown (no pointer on this display, say).
  virtual Result<void> popup(std::shared_ptr<menus::MenuItem> menu, std::optional<PagePoint> at) = 0;
  // Closes an open popup and removes the menu bar (the page that made them is gone).
  virtual void clear() = 0;
};

}  // namespace velumo::platform
