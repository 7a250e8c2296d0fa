#pragma once
// Menus and their items as the page builds them. The window's menu bar, popups and the
// tray's exported menu all show this one model, so an item appended, relabelled or
// checked once changes everywhere it is shown. Main thread only.
//
// A menu is an item of kind `submenu`: its `children` are its entries and its text is the
// label it shows when it is used inside another menu. One item may sit in several menus
// (the window menu and a tray menu, say); a menu may never contain itself at any depth
// (contains() is the check made before every insert).
//
// Activation — a click, the keyboard, an accelerator, a tray host's click — comes to
// MenuModel::activate() from whichever view showed the item: a check item toggles first,
// then a standard item of the default menu runs its action and any other item tells the
// page through the event "menu" with {id} (and {checked} for a check item).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/image.h"
#include "model/accelerator.h"

namespace velumo::menus {

enum class ItemKind { normal, check, separator, submenu };

// What an item of the default menu does in place of telling the page.
enum class StandardAction { none, quit, undo, redo, cut, copy, paste, selectAll, reload, minimize };

// An item's icon: a theme icon name, or pixels taken from an image handle.
struct ItemIcon {
  std::string name;
  std::shared_ptr<const images::Image> image;
};

struct MenuItem {
  std::uint64_t serial = 0;  // unique in the process, never reused: views key their widgets by it
  ItemKind kind = ItemKind::normal;
  std::string id;    // what the page gets back in the "menu" event and finds with menuGet
  std::string text;  // "_" marks the mnemonic letter, "__" is a literal underscore
  bool enabled = true;
  bool checked = false;  // check items only
  std::optional<Accelerator> accelerator;
  std::optional<ItemIcon> icon;
  StandardAction action = StandardAction::none;
  std::vector<std::shared_ptr<MenuItem>> children;  // submenus only
  std::optional<std::uint32_t> rid;                  // the page handle last handed out for it
};

// Menus deeper than this show their deeper submenus empty: every view walks the model
// recursively, and a D-Bus layout cannot nest without bound.
inline constexpr int kMaxDepth = 16;

[[nodiscard]] std::shared_ptr<MenuItem> make_item(ItemKind kind, std::string id, std::string text);

// Whether `menu` is `item` or holds it at any depth.
[[nodiscard]] bool contains(const MenuItem& menu, const MenuItem& item);

// The first item with this id, depth first, `menu` itself excluded; null when none.
[[nodiscard]] std::shared_ptr<MenuItem> find_by_id(const MenuItem& menu, std::string_view id);

// The program's default menu bar: Soubor (Ukončit), Úpravy (Zpět, Znovu, Vyjmout,
// Kopírovat, Vložit, Vybrat vše), Okno (Minimalizovat, Znovu načíst), each with its usual
// shortcut and standard action.
[[nodiscard]] std::shared_ptr<MenuItem> default_menu();

class MenuModel {
 public:
  // Delivers a "menu" event to the page (events::EventsService::emit).
  using Emit = std::function<void(std::string_view event, const nlohmann::json& payload)>;
  // Runs a standard action on the window (the menu view).
  using RunAction = std::function<void(StandardAction)>;

  explicit MenuModel(Emit emit) : emit_(std::move(emit)) {}

  void set_action_runner(RunAction run) { run_action_ = std::move(run); }

  // A view that shows menus follows every change; called after each change. Returns a
  // token for unsubscribe().
  std::size_t subscribe(std::function<void()> on_change);
  void unsubscribe(std::size_t token);
  void changed();

  // The user activated `item` in some view. A disabled item, a separator or a submenu
  // does nothing.
  void activate(const std::shared_ptr<MenuItem>& item);

 private:
  Emit emit_;
  RunAction run_action_;
  std::vector<std::pair<std::size_t, std::function<void()>>> views_;
  std::size_t next_token_ = 1;
};

}  // namespace velumo::menus
