#pragma once
// A menu of the model as the com.canonical.dbusmenu protocol lays it out: a tree of nodes,
// each an int32 id with its properties and children, the root (id 0) being the menu
// itself. Building it touches no bus; the GDBus adapter turns it into `(ia{sv}av)`.
// Main thread (it reads the menu model).
//
// Properties of an item, only where they differ from the protocol's defaults:
//   "type" "separator"; "label" (the model's "_" mnemonic marks are the protocol's too);
//   "enabled" false; "toggle-type" "checkmark" and "toggle-state" 0/1 for check items;
//   "children-display" "submenu" for submenus; "icon-name", or "icon-data" (the image,
//   encoded as PNG by the adapter); "shortcut" [[modifiers…, key]] with the modifiers
//   "Control", "Shift", "Alt", "Super" and the GDK key name.
// Bounds: submenus deeper than menus::kMaxDepth below the root show empty, and once a
// layout holds kMaxNodes items, or menus::kMaxViewTextBytes of labels, the items still to
// come are left out (one submenu placed twice in each of 16 nested menus would otherwise
// lay out 2^16 copies).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "model/image.h"
#include "model/menu_model.h"

namespace velumo::platform::dbus {

inline constexpr std::size_t kMaxNodes = 4096;

// The protocol's item ids are int32 while the model's serials are 64-bit, so each item
// gets a small id of its own the first time a layout shows it; it keeps that id for as long
// as it exists (a tray host refers to items by id between two layouts).
class ItemIds {
 public:
  [[nodiscard]] std::int32_t id_of(const std::shared_ptr<menus::MenuItem>& item);
  // The item with this id; null for an id never given or of an item that no longer exists.
  [[nodiscard]] std::shared_ptr<menus::MenuItem> item_of(std::int32_t id) const;
  // Forgets the ids of items that no longer exist (after each layout).
  void forget_gone();

 private:
  struct Entry {
    std::uint64_t serial;
    std::weak_ptr<menus::MenuItem> item;
  };
  std::unordered_map<std::uint64_t, std::int32_t> by_serial_;
  std::unordered_map<std::int32_t, Entry> by_id_;
  std::int32_t next_ = 1;
};

using Shortcut = std::vector<std::vector<std::string>>;
using Value = std::variant<bool, std::int32_t, std::string, Shortcut, std::shared_ptr<const images::Image>>;

struct Node {
  std::int32_t id = 0;
  std::map<std::string, Value> properties;
  std::vector<Node> children;
};

// The whole layout of `menu` (null: a root without children), the root's id 0.
[[nodiscard]] Node layout(const std::shared_ptr<menus::MenuItem>& menu, ItemIds& ids);

// The node with this id in `root`, or null.
[[nodiscard]] const Node* find(const Node& root, std::int32_t id);

// `node` with `depth` levels of children (-1 all of them, 0 none).
[[nodiscard]] Node trimmed(const Node& node, int depth);

}  // namespace velumo::platform::dbus
