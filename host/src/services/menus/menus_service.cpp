/*
 * Answers the page's menu calls by editing a tree of shared MenuItem objects. Handlers read and
 * check their arguments before they touch the tree, so a refused call leaves the menus as they
 * were; edits to existing items then report through state.model.changed(). Showing a menu goes
 * through state.view instead, which attach sets and detach clears, and those calls fail while it
 * is null. kOperations ties the operation names to the handlers.
 */
#include "services/menus/menus_service.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/args.h"
#include "bridge/operation_table.h"
#include "services/menus/menu_args.h"
#include "model/menu_budget.h"

namespace velumo::menus {
namespace {

using bridge::Answer;
using bridge::InvokeRequest;
using nlohmann::json;
using State = MenusService::State;

// The answer to calls that need a view while none is attached.
constexpr const char* kNotReady = "the window is not ready yet";

// The names for the first three kinds must match those kind_of reads, because a page sees these in
// menuItems and sends them in menuItemNew.
std::string_view kind_name(ItemKind kind) {
  switch (kind) {
    case ItemKind::normal: return "normal";
    case ItemKind::check: return "check";
    case ItemKind::separator: return "separator";
    case ItemKind::submenu: return "submenu";
  }
  // Reached only by a value outside the enum; without it the function could end without returning.
  return "normal";
}

// A missing kind means normal. The text "submenu" is refused, because menus are made by menuNew
// with their own arguments.
Result<ItemKind> kind_of(const InvokeRequest& call) {
  VELUMO_TRY(kind, bridge::optional_string(call, "kind"));
  if (!kind || *kind == "normal") return ItemKind::normal;
  if (*kind == "check") return ItemKind::check;
  if (*kind == "separator") return ItemKind::separator;
  return fail("unknown menu item kind `" + *kind + "`: normal, check and separator exist");
}

// A new item stored in the page's table; its id defaults to its handle.
Answer store_new(const InvokeRequest& call, const std::shared_ptr<MenuItem>& item) {
  VELUMO_TRY(rid, handle_of(call, item));
  // Needs the handle from the line above: an item stored under handle 7 without an id gets the id
  // "7". Separators keep an empty id, which errors show as "(no id)".
  if (item->id.empty() && item->kind != ItemKind::separator) item->id = std::to_string(rid);
  return rid;
}

// Asks whether the menu already lies inside the item. If B is inside A, adding A to B would close
// a loop, and a walk down the children would not end.
Result<void> check_can_insert(const MenuItem& menu, const MenuItem& item) {
  if (contains(item, menu)) return fail("menu `" + item_name(item) + "` cannot contain itself");
  return {};
}

// Guards text, icon and the enabled flag. Submenus pass, so a menu's own title can be changed.
Result<void> check_settable(const MenuItem& item) {
  if (item.kind == ItemKind::separator) return fail("menu item `" + item_name(item) + "` is a separator");
  return {};
}

Result<void> check_checkable(const MenuItem& item) {
  if (item.kind != ItemKind::check) return fail("menu item `" + item_name(item) + "` is not a check item");
  return {};
}

std::string out_of_range(std::uint32_t position, const MenuItem& menu) {
  return "position " + std::to_string(position) + " is out of range: menu `" + item_name(menu) + "` has " +
         std::to_string(menu.children.size()) + " items";
}

Answer menu_new(State& state, InvokeRequest& call) {
  VELUMO_TRY(id, bridge::optional_string(call, "id"));
  VELUMO_TRY(text, bridge::optional_string(call, "text"));
  VELUMO_TRY(items, optional_items(call, "items"));
  // Only a text that was given is checked; a missing one becomes empty.
  if (text) VELUMO_TRY_VOID(check_item_text(*text));
  auto menu = make_item(ItemKind::submenu, id.value_or(""), text.value_or(""));
  menu->children = std::move(items);  // a new menu is inside none of them: no loop possible
  VELUMO_TRY(rid, store_new(call, menu));
  state.model.changed();
  return rid;
}

// Only the top menu gets a handle here. Its items are given theirs when menu_items, menu_get or
// menu_remove_at reports them.
Answer menu_default(State&, InvokeRequest& call) {
  auto menu = default_menu();
  return store_new(call, menu);
}

// Does not call changed(), since a new item is in no menu yet; inserting it does.
Answer menu_item_new(State&, InvokeRequest& call) {
  VELUMO_TRY(kind, kind_of(call));
  VELUMO_TRY(id, bridge::optional_string(call, "id"));
  VELUMO_TRY(text, bridge::optional_string(call, "text"));
  VELUMO_TRY(enabled, bridge::optional_bool(call, "enabled"));
  VELUMO_TRY(checked, bridge::optional_bool(call, "checked"));
  VELUMO_TRY(accelerator_text, bridge::optional_string(call, "accelerator"));
  VELUMO_TRY(icon, optional_icon(call, "icon"));
  if (text) VELUMO_TRY_VOID(check_item_text(*text));
  // A text given for a separator is still checked above, then dropped here.
  auto item = make_item(kind, id.value_or(""), kind == ItemKind::separator ? "" : text.value_or(""));
  // Only checked = true needs a check item; false is accepted for the other kinds as well.
  if (checked && *checked) VELUMO_TRY_VOID(check_checkable(*item));
  if (accelerator_text) {
    if (kind == ItemKind::separator) return fail("menu item `" + item_name(*item) + "` cannot have an accelerator");
    VELUMO_TRY(accelerator, parse_accelerator(*accelerator_text));
    item->accelerator = std::move(accelerator);
  }
  item->enabled = enabled.value_or(true);
  item->checked = checked.value_or(false);
  item->icon = std::move(icon);
  return store_new(call, item);
}

// Puts `item` into the menu at the place `where` picks (given the menu's size).
template <Result<std::size_t> (*Where)(const InvokeRequest&, const MenuItem&)>
Answer insert(State& state, InvokeRequest& call) {
  VELUMO_TRY(menu, required_menu(call, "rid"));
  VELUMO_TRY(item, required_item(call, "item"));
  // The index stays valid until the insertion because nothing in between changes the children.
  VELUMO_TRY(at, Where(call, *menu));
  VELUMO_TRY_VOID(check_can_insert(*menu, *item));
  // The item is shared, not copied, and duplicates are not refused: it may sit in several menus or
  // twice in one, and a later change to it applies to each place.
  menu->children.insert(menu->children.begin() + static_cast<std::ptrdiff_t>(at), item);
  state.model.changed();
  return nullptr;
}

Result<std::size_t> at_end(const InvokeRequest&, const MenuItem& menu) { return menu.children.size(); }
Result<std::size_t> at_start(const InvokeRequest&, const MenuItem&) { return std::size_t{0}; }
Result<std::size_t> at_position(const InvokeRequest& call, const MenuItem& menu) {
  VELUMO_TRY(position, bridge::required_u32(call, "position"));
  // A position equal to the size is allowed and appends: with 3 items, 0 to 3 are accepted and 4
  // is refused.
  if (position > menu.children.size()) return fail(out_of_range(position, menu));
  return std::size_t{position};
}

Answer menu_remove(State& state, InvokeRequest& call) {
  VELUMO_TRY(menu, required_menu(call, "rid"));
  VELUMO_TRY(item, required_item(call, "item"));
  // Compares pointers, not ids, and looks at direct children only. If the item is in the menu
  // twice, just the first place is removed.
  auto found = std::find(menu->children.begin(), menu->children.end(), item);
  if (found == menu->children.end())
    return fail("menu item `" + item_name(*item) + "` is not in menu `" + item_name(*menu) + "`");
  menu->children.erase(found);
  state.model.changed();
  return nullptr;
}

Answer menu_remove_at(State& state, InvokeRequest& call) {
  VELUMO_TRY(menu, required_menu(call, "rid"));
  VELUMO_TRY(position, bridge::required_u32(call, "position"));
  // Unlike an insertion, the size itself is refused: with 3 items the last valid position is 2.
  if (position >= menu->children.size()) return fail(out_of_range(position, *menu));
  // This copy of the pointer keeps the item alive once the menu drops its own reference.
  auto item = menu->children[position];
  // The handle comes before the erase, so if it cannot be given the item is still in the menu.
  VELUMO_TRY(rid, handle_of(call, item));
  menu->children.erase(menu->children.begin() + position);
  state.model.changed();
  return rid;
}

Answer menu_items(State&, InvokeRequest& call) {
  VELUMO_TRY(menu, required_menu(call, "rid"));
  json list = json::array();
  for (const auto& item : menu->children) {
    // Listing has a side effect: items without a valid handle are added to the page's table.
    // Listing again reuses those handles while they remain open.
    VELUMO_TRY(rid, handle_of(call, item));
    list.push_back({{"rid", rid}, {"kind", kind_name(item->kind)}, {"id", item->id}, {"text", item->text}});
  }
  return list;
}

Answer menu_get(State&, InvokeRequest& call) {
  VELUMO_TRY(menu, required_menu(call, "rid"));
  VELUMO_TRY(id, bridge::required_string(call, "id"));
  auto item = find_by_id(*menu, id);
  // An id that is not found is answered with null, not an error.
  if (!item) return nullptr;
  return handle_of(call, item);
}

Answer item_text(State&, InvokeRequest& call) {
  VELUMO_TRY(item, required_item(call, "rid"));
  return item->text;
}

Answer item_set_text(State& state, InvokeRequest& call) {
  VELUMO_TRY(item, required_item(call, "rid"));
  VELUMO_TRY(text, bridge::required_string(call, "text"));
  VELUMO_TRY_VOID(check_settable(*item));
  VELUMO_TRY_VOID(check_item_text(text));
  item->text = std::move(text);
  state.model.changed();
  return nullptr;
}

// The Has check for a flag that every kind may report: enabled can be read from a separator,
// though setting it there is refused.
Result<void> any_kind(const MenuItem&) { return {}; }

// These are named arrays because a string literal cannot be a template argument, and set_flag
// takes its key as one.
constexpr char kEnabled[] = "enabled";
constexpr char kChecked[] = "checked";

// The flags a page reads and sets (enabled, checked): `Has` says which items have the flag,
// `Key` names the setter's argument.
template <bool MenuItem::*Flag, Result<void> (*Has)(const MenuItem&)>
Answer get_flag(State&, InvokeRequest& call) {
  VELUMO_TRY(item, required_item(call, "rid"));
  VELUMO_TRY_VOID(Has(*item));
  return (*item).*Flag;
}

// The value is read before Has is asked, so a call with a bad value on the wrong kind of item
// reports the value.
template <bool MenuItem::*Flag, const char* Key, Result<void> (*Has)(const MenuItem&)>
Answer set_flag(State& state, InvokeRequest& call) {
  VELUMO_TRY(item, required_item(call, "rid"));
  VELUMO_TRY(value, bridge::required_bool(call, Key));
  VELUMO_TRY_VOID(Has(*item));
  (*item).*Flag = value;
  state.model.changed();
  return nullptr;
}

Answer item_set_icon(State& state, InvokeRequest& call) {
  VELUMO_TRY(item, required_item(call, "rid"));
  VELUMO_TRY(icon, optional_icon(call, "icon"));
  VELUMO_TRY_VOID(check_settable(*item));
  // A missing or null icon arrives as nullopt, so this also removes an icon.
  item->icon = std::move(icon);
  state.model.changed();
  return nullptr;
}

Answer item_set_accelerator(State& state, InvokeRequest& call) {
  VELUMO_TRY(item, required_item(call, "rid"));
  VELUMO_TRY(text, bridge::optional_string(call, "accelerator"));
  // Stricter than check_settable, as submenus are refused too. menu_item_new tests only for
  // separators because kind_of never yields a submenu.
  if (item->kind == ItemKind::separator || item->kind == ItemKind::submenu)
    return fail("menu item `" + item_name(*item) + "` cannot have an accelerator");
  // Stays empty when no text is given, which removes the item's accelerator. Parsing into a local
  // first means a malformed text leaves the old accelerator in place.
  std::optional<Accelerator> accelerator;
  if (text) {
    VELUMO_TRY(parsed, parse_accelerator(*text));
    accelerator = std::move(parsed);
  }
  item->accelerator = std::move(accelerator);
  state.model.changed();
  return nullptr;
}

// A missing or null position gives nullopt, which menu_popup passes on to the view as it is.
Result<std::optional<platform::PagePoint>> optional_point(const InvokeRequest& call) {
  VELUMO_TRY(value, bridge::arg_value(call, "position"));
  if (!value) return std::optional<platform::PagePoint>{};
  auto invalid = [&] {
    return fail(bridge::invalid_args("position", call.operation, "expected {x, y} with finite numbers"));
  };
  if (!value->is_object()) return invalid();
  auto x = value->find("x");
  auto y = value->find("y");
  // The order matters: the iterators are compared with end() before they are dereferenced.
  if (x == value->end() || y == value->end() || !x->is_number() || !y->is_number()) return invalid();
  const double px = x->get<double>();
  const double py = y->get<double>();
  if (!std::isfinite(px) || !std::isfinite(py)) return invalid();
  return std::optional<platform::PagePoint>{platform::PagePoint{px, py}};
}

Answer menu_popup(State& state, InvokeRequest& call) {
  VELUMO_TRY(menu, required_menu(call, "rid"));
  VELUMO_TRY(at, optional_point(call));
  // The editing handlers do not test this budget, so it is checked here, on the tree as it stands
  // when it is about to be shown.
  VELUMO_TRY_VOID(check_view_budget(*menu, item_name(*menu)));
  // Tested after the arguments, so a bad handle or position is reported as such even without a
  // window.
  if (!state.view) return fail(kNotReady);
  VELUMO_TRY_VOID(state.view->popup(menu, at));
  return nullptr;
}

Answer set_as_window_menu(State& state, InvokeRequest& call) {
  VELUMO_TRY(menu, optional_menu(call, "rid"));
  // A missing or null rid gives an empty pointer, which skips the budget and reaches the view as
  // an empty menu pointer.
  if (menu) VELUMO_TRY_VOID(check_view_budget(*menu, item_name(*menu)));
  if (!state.view) return fail(kNotReady);
  state.view->set_window_menu(std::move(menu));
  return nullptr;
}

using bridge::Access;
// The handlers take no lock. They are all wrapped in bridge::here, which answers on the calling
// thread, so calls must arrive on the thread that owns the menus. The last two names share one
// handler, so either sets the window's menu.
constexpr bridge::Operation<State> kOperations[] = {
    {"menuNew", Access::App, bridge::here<State, menu_new>},
    {"menuDefault", Access::App, bridge::here<State, menu_default>},
    {"menuItemNew", Access::App, bridge::here<State, menu_item_new>},
    {"menuAppend", Access::App, bridge::here<State, insert<at_end>>},
    {"menuPrepend", Access::App, bridge::here<State, insert<at_start>>},
    {"menuInsert", Access::App, bridge::here<State, insert<at_position>>},
    {"menuRemove", Access::App, bridge::here<State, menu_remove>},
    {"menuRemoveAt", Access::App, bridge::here<State, menu_remove_at>},
    {"menuItems", Access::App, bridge::here<State, menu_items>},
    {"menuGet", Access::App, bridge::here<State, menu_get>},
    {"menuItemText", Access::App, bridge::here<State, item_text>},
    {"menuItemSetText", Access::App, bridge::here<State, item_set_text>},
    {"menuItemIsEnabled", Access::App, bridge::here<State, get_flag<&MenuItem::enabled, any_kind>>},
    {"menuItemSetEnabled", Access::App, bridge::here<State, set_flag<&MenuItem::enabled, kEnabled, check_settable>>},
    {"menuItemIsChecked", Access::App, bridge::here<State, get_flag<&MenuItem::checked, check_checkable>>},
    {"menuItemSetChecked", Access::App, bridge::here<State, set_flag<&MenuItem::checked, kChecked, check_checkable>>},
    {"menuItemSetIcon", Access::App, bridge::here<State, item_set_icon>},
    {"menuItemSetAccelerator", Access::App, bridge::here<State, item_set_accelerator>},
    {"menuPopup", Access::App, bridge::here<State, menu_popup>},
    {"menuSetAsWindowMenu", Access::App, bridge::here<State, set_as_window_menu>},
    {"menuSetAsAppMenu", Access::App, bridge::here<State, set_as_window_menu>},
};

}  // namespace

MenusService::MenusService(MenuModel::Emit emit) : state_(std::make_shared<State>(std::move(emit))) {}

// The handlers receive the shared state, not the service, so a view attached after this call still
// reaches them.
bridge::OperationRows MenusService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

// The view is not owned. It must stay alive until detach or another attach replaces the pointer,
// since handlers use it whenever it is not null.
void MenusService::attach(platform::MenuView* view) { state_->view = view; }

// The window (and with it the menu bar) is gone already: nothing to clear.
void MenusService::detach() { state_->view = nullptr; }

// Unlike detach, this keeps the view pointer, so later calls can still show menus. After detach it
// does nothing.
void MenusService::page_gone() {
  if (state_->view) state_->view->clear();
}

}  // namespace velumo::menus
