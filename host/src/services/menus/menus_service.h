#pragma once
// The menu operations of the bridge. Menus and items live in the calling page's resource
// table as menus::MenuItem (a menu is an item of kind "submenu"); every operation answers
// on the main thread, where the menus are shown. The window's menu bar and popups need
// the window: calls made before attach() (or after detach()) that show a menu answer "the
// window is not ready yet".
//
//   menuNew     {id?, text?, items?: [handle]} → handle       a menu; `text` is its label
//                                                             inside another menu
//   menuDefault {} → handle                                   the default menu bar (menu_model.h)
//   menuItemNew {kind?: "normal"|"check"|"separator", id?, text?, enabled?, checked?,
//                accelerator?, icon?} → handle
//               An item's id defaults to its handle as text; activating an item (mouse,
//               keyboard, accelerator, a tray host) sends the page the event "menu" with
//               {id} and, for a check item, {checked} after it toggled.
//   menuAppend  {rid, item} / menuPrepend {rid, item} / menuInsert {rid, item, position}
//               → null. `item` may be a menu: it becomes a submenu.
//   menuRemove  {rid, item} → null (its first place in the menu)
//   menuRemoveAt {rid, position} → the removed item's handle
//   menuItems   {rid} → [{rid, kind, id, text}]
//   menuGet     {rid, id} → the handle of the first item with that id at any depth, or null
//   menuItemText {rid} → text / menuItemSetText {rid, text} → null
//   menuItemIsEnabled {rid} → bool / menuItemSetEnabled {rid, enabled} → null
//   menuItemIsChecked {rid} → bool / menuItemSetChecked {rid, checked} → null
//   menuItemSetIcon {rid, icon: image handle | icon name | null} → null
//   menuItemSetAccelerator {rid, accelerator: text | null} → null ("Ctrl+Shift+S",
//               model/accelerator.h); it works while the item is in the window menu
//   menuPopup   {rid, position?: {x, y}} → null; at the page point (CSS pixels from the
//               web view's corner, a mouse event's clientX/clientY) or at the pointer
//   menuSetAsWindowMenu {rid?} → null; the menu bar above the web view, replacing any
//               before; no rid (or null) removes the bar. menuSetAsAppMenu: the same (this
//               desktop has no separate application menu).
// Error texts besides the bridge's (bridge/args.h, "The resource id N is invalid.") and
// the accelerator parser's (accelerator.h):
//   "menu item `<id>` is not a menu"
//   "menu `<id>` cannot contain itself"                    (an insert that would make a loop)
//   "position <n> is out of range: menu `<id>` has <m> items"
//   "menu item `<id>` is not in menu `<id>`"
//   "menu item `<id>` is not a check item"                 (checked of any other kind)
//   "menu item `<id>` is a separator"                      (text, enabled, icon of a separator)
//   "menu item `<id>` cannot have an accelerator"          (separators and menus)
//   "unknown menu item kind `<kind>`: normal, check and separator exist"
//   "invalid args `position` for command `menuPopup`: expected {x, y} with finite numbers"
//   "the window is not ready yet"
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "ports/menu_view.h"
#include "model/menu_model.h"

namespace velumo::menus {

class MenusService {
 public:
  // `emit` delivers the "menu" events (events::EventsService::emit).
  explicit MenusService(MenuModel::Emit emit);

  // Operation name → handler (bridge/operation_table.h); the handlers may outlive the service.
  [[nodiscard]] bridge::OperationRows handlers();

  // The model every view of menus follows (the window's, the tray's).
  [[nodiscard]] MenuModel& model() { return state_->model; }

  // The window is ready / about to go; `view` must outlive the attachment.
  void attach(platform::MenuView* view);
  void detach();
  // The page went away: its menu bar and any open popup go with it.
  void page_gone();

  struct State {
    explicit State(MenuModel::Emit emit) : model(std::move(emit)) {}
    MenuModel model;
    platform::MenuView* view = nullptr;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::menus
