#pragma once
// GTK widgets for the menu model: each model item becomes a GtkMenuItem (a check item a
// GtkCheckMenuItem, a separator a GtkSeparatorMenuItem, a menu an item with a GtkMenu
// below it). The widgets are a snapshot: the view that owns them builds them again when
// the model changes. Activation goes to MenuModel::activate. Main thread only.
#include <gtk/gtk.h>

#include "model/menu_model.h"

namespace velumo::platform {

// Fills `shell` (emptied first) with widgets for `menu`'s items. With an `accelerators`
// group, each item's shortcut also activates it while the group is on a window (the menu
// bar); without one, shortcuts are only shown (popups). Submenus below menus::kMaxDepth
// stay empty and insensitive; past the view budget of model/menu_budget.h the
// rest is cut, marked by an insensitive "…".
void fill_menu_shell(GtkMenuShell* shell, const menus::MenuItem& menu, menus::MenuModel& model,
                     GtkAccelGroup* accelerators);

}  // namespace velumo::platform
