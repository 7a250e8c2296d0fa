/*
 * Builds menu items, searches trees of them and passes changes and activations on. Both searches
 * keep an explicit stack and a set of entered menus, so deep nesting costs no call stack and
 * shared submenus are not searched twice. MenuModel holds no menu itself: whoever edits an item
 * calls changed() to refresh the subscribed views, and activate() does so after a toggle, before
 * it runs the standard action or emits the event.
 */
#include "model/menu_model.h"

#include <atomic>
#include <unordered_set>
#include <utility>

namespace velumo::menus {
namespace {

std::atomic<std::uint64_t> g_next_serial{1};

std::shared_ptr<MenuItem> standard(std::string id, std::string text, std::string_view accelerator,
                                   StandardAction action) {
  auto item = make_item(ItemKind::normal, std::move(id), std::move(text));
  if (!accelerator.empty()) {
    auto parsed = parse_accelerator(accelerator);
    // A shortcut that does not parse leaves the item without one; the item itself is still made.
    if (parsed) item->accelerator = std::move(*parsed);
  }
  item->action = action;
  return item;
}

std::shared_ptr<MenuItem> submenu(std::string id, std::string text, std::vector<std::shared_ptr<MenuItem>> items) {
  auto menu = make_item(ItemKind::submenu, std::move(id), std::move(text));
  menu->children = std::move(items);
  return menu;
}

// Calls `visit` on every item below `menu` until it answers true, without recursion (a
// page may nest menus deeply). Each menu is entered once, so a walk over menus that share
// submenus always ends.
template <class Visit>
bool walk(const MenuItem& menu, Visit&& visit) {
  // A whole menu is scanned before the last submenu found is entered, so this is not menu order.
  // That is enough for contains(), which needs just a yes or no; find_by_id() needs the first
  // match and keeps a position for each menu.
  std::vector<const MenuItem*> todo{&menu};
  std::unordered_set<const MenuItem*> entered{&menu};
  while (!todo.empty()) {
    const MenuItem* current = todo.back();
    todo.pop_back();
    for (const auto& child : current->children) {
      if (visit(*child)) return true;
      if (child->kind == ItemKind::submenu && entered.insert(child.get()).second) todo.push_back(child.get());
    }
  }
  return false;
}

}  // namespace

std::shared_ptr<MenuItem> make_item(ItemKind kind, std::string id, std::string text) {
  auto item = std::make_shared<MenuItem>();
  item->serial = g_next_serial.fetch_add(1);
  item->kind = kind;
  item->id = std::move(id);
  item->text = std::move(text);
  return item;
}

bool contains(const MenuItem& menu, const MenuItem& item) {
  if (&menu == &item) return true;
  return walk(menu, [&item](const MenuItem& child) { return &child == &item; });
}

std::shared_ptr<MenuItem> find_by_id(const MenuItem& menu, std::string_view id) {
  // Depth first in menu order, as the menus show their items; a submenu sitting in several
  // places is searched at its first place only (nothing new is below it after that).
  std::vector<std::pair<const MenuItem*, std::size_t>> stack{{&menu, 0}};
  std::unordered_set<const MenuItem*> entered{&menu};
  while (!stack.empty()) {
    auto& [current, next] = stack.back();
    if (next >= current->children.size()) {
      stack.pop_back();
      continue;
    }
    // The child is copied out and `next` moved on before the push below, because emplace_back may
    // reallocate the stack and leave `current` and `next` dangling. On return to this menu the
    // search goes on with the following child.
    const std::shared_ptr<MenuItem> child = current->children[next++];
    if (child->id == id) return child;
    if (child->kind == ItemKind::submenu && entered.insert(child.get()).second) stack.emplace_back(child.get(), 0);
  }
  return nullptr;
}

std::shared_ptr<MenuItem> default_menu() {
  using enum StandardAction;
  auto separator = [] { return make_item(ItemKind::separator, "", ""); };
  return submenu("", "",
                 {
                     submenu("file", "_Soubor", {standard("quit", "_Ukončit", "Ctrl+Q", quit)}),
                     submenu("edit", "Ú_pravy",
                             {standard("undo", "_Zpět", "Ctrl+Z", undo), standard("redo", "Z_novu", "Ctrl+Shift+Z", redo),
                              separator(), standard("cut", "_Vyjmout", "Ctrl+X", cut),
                              standard("copy", "_Kopírovat", "Ctrl+C", copy),
                              standard("paste", "V_ložit", "Ctrl+V", paste), separator(),
                              standard("selectAll", "Vybrat _vše", "Ctrl+A", selectAll)}),
                     submenu("window", "_Okno",
                             {standard("minimize", "_Minimalizovat", "Ctrl+M", minimize),
                              standard("reload", "Znovu _načíst", "Ctrl+R", reload)}),
                 });
}

std::size_t MenuModel::subscribe(std::function<void()> on_change) {
  views_.emplace_back(next_token_, std::move(on_change));
  return next_token_++;
}

void MenuModel::unsubscribe(std::size_t token) {
  std::erase_if(views_, [token](const auto& view) { return view.first == token; });
}

void MenuModel::changed() {
  // A view may unsubscribe while it refreshes: walk a copy.
  auto views = views_;
  // A view that subscribes during this loop is not in the copy and is first called at the next
  // change.
  for (auto& [token, refresh] : views) refresh();
}

void MenuModel::activate(const std::shared_ptr<MenuItem>& item) {
  if (!item || !item->enabled || item->kind == ItemKind::separator || item->kind == ItemKind::submenu) return;
  if (item->kind == ItemKind::check) {
    // Toggled before anything is reported, so the event carries the new state: an unchecked item
    // sends checked = true.
    item->checked = !item->checked;
    changed();
  }
  if (item->action != StandardAction::none) {
    if (run_action_) run_action_(item->action);
    return;
  }
  nlohmann::json payload{{"id", item->id}};
  if (item->kind == ItemKind::check) payload["checked"] = item->checked;
  if (emit_) emit_("menu", payload);
}

}  // namespace velumo::menus
