/*
 * Turns a menu model into a tree of nodes and keeps the int32 ids that stand for its items.
 * layout() walks the menu through fill(), which charges each entry to one budget, takes its id
 * from ItemIds and its properties from properties_of; forget_gone() then drops the ids of
 * destroyed items. item_of leads from an id back to the model, while find and trimmed pick a part
 * out of a finished tree.
 */
#include "backends/linux/dbus/menu_layout.h"

#include <limits>

#include "model/menu_budget.h"

namespace velumo::platform::dbus {
namespace {

using menus::ItemKind;
using menus::MenuItem;

std::map<std::string, Value> properties_of(const MenuItem& item) {
  std::map<std::string, Value> out;
  if (item.kind == ItemKind::separator) {
    out.emplace("type", std::string("separator"));
    return out;
  }
  out.emplace("label", item.text);
  if (!item.enabled) out.emplace("enabled", false);
  if (item.kind == ItemKind::check) {
    out.emplace("toggle-type", std::string("checkmark"));
    out.emplace("toggle-state", std::int32_t{item.checked ? 1 : 0});
  }
  if (item.kind == ItemKind::submenu) out.emplace("children-display", std::string("submenu"));
  if (item.icon) {
    // Pixels win over a name when an icon has both; an icon with neither adds no property.
    if (item.icon->image) out.emplace("icon-data", item.icon->image);
    else if (!item.icon->name.empty()) out.emplace("icon-name", item.icon->name);
  }
  if (item.accelerator) {
    std::vector<std::string> keys;
    if (item.accelerator->control) keys.emplace_back("Control");
    if (item.accelerator->shift) keys.emplace_back("Shift");
    if (item.accelerator->alt) keys.emplace_back("Alt");
    if (item.accelerator->super) keys.emplace_back("Super");
    keys.push_back(item.accelerator->key);
    out.emplace("shortcut", Shortcut{std::move(keys)});
  }
  return out;
}

// Fills `node`'s children from `menu` at `level` below the root (the root is level 0),
// breadth of recursion bounded by kMaxDepth and the view budget (entries and bytes of
// text). Recursion depth is at most kMaxDepth.
void fill(Node& node, const MenuItem& menu, int level, ItemIds& ids, menus::ViewBudget& budget) {
  if (level >= menus::kMaxDepth) return;
  for (const auto& child : menu.children) {
    // Asked before id_of, so a refused entry is given no id here. All levels draw on the same
    // budget, so a large submenu leaves less for the entries after it.
    if (!budget.take(child->text)) return;
    // The reference stays valid during the recursion, which only adds to the new node's own
    // children.
    Node& added = node.children.emplace_back(Node{ids.id_of(child), properties_of(*child), {}});
    if (child->kind == ItemKind::submenu) fill(added, *child, level + 1, ids, budget);
  }
}

}  // namespace

std::int32_t ItemIds::id_of(const std::shared_ptr<MenuItem>& item) {
  if (auto found = by_serial_.find(item->serial); found != by_serial_.end()) return found->second;
  // Ids are handed out upwards and skip those in use; 2^31 - 1 items alive at once is
  // beyond any menu.
  while (by_id_.contains(next_)) next_ = next_ == std::numeric_limits<std::int32_t>::max() ? 1 : next_ + 1;
  const std::int32_t id = next_;
  // Moves on even if lower ids are free, so a freed id is not reused until the counter wraps and a
  // late request from a host does not soon hit another item. Wrapping goes to 1 because 0 is the
  // root.
  next_ = next_ == std::numeric_limits<std::int32_t>::max() ? 1 : next_ + 1;
  by_serial_.emplace(item->serial, id);
  by_id_.emplace(id, Entry{item->serial, item});
  return id;
}

std::shared_ptr<MenuItem> ItemIds::item_of(std::int32_t id) const {
  auto found = by_id_.find(id);
  return found == by_id_.end() ? nullptr : found->second.item.lock();
}

void ItemIds::forget_gone() {
  std::erase_if(by_id_, [this](const auto& entry) {
    if (!entry.second.item.expired()) return false;
    // Both maps must lose the pair together; a serial left behind would map to an id that item_of
    // cannot resolve.
    by_serial_.erase(entry.second.serial);
    return true;
  });
}

Node layout(const std::shared_ptr<MenuItem>& menu, ItemIds& ids) {
  Node root{0, {{"children-display", std::string("submenu")}}, {}};
  menus::ViewBudget budget;
  if (menu) fill(root, *menu, 0, ids, budget);
  ids.forget_gone();
  return root;
}

const Node* find(const Node& root, std::int32_t id) {
  // An item placed twice in a menu has one id on two nodes; the first in depth-first order is
  // returned.
  if (root.id == id) return &root;
  for (const Node& child : root.children)
    if (const Node* found = find(child, id)) return found;
  return nullptr;
}

Node trimmed(const Node& node, int depth) {
  Node out{node.id, node.properties, {}};
  if (depth == 0) return out;
  out.children.reserve(node.children.size());
  // A negative depth is passed on as -1 and so never counts down to 0. Depth 2 keeps children and
  // grandchildren.
  for (const Node& child : node.children) out.children.push_back(trimmed(child, depth < 0 ? -1 : depth - 1));
  return out;
}

}  // namespace velumo::platform::dbus
