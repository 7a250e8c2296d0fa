// The tray menu's layout as the dbusmenu protocol carries it: each kind of item's
// properties, ids that stay put between layouts and lead back to the item, and the bounds
// on depth and size.
#include <gtest/gtest.h>

#include <functional>

#include "backends/linux/dbus/menu_layout.h"

namespace velumo::platform::dbus {
namespace {

using menus::ItemKind;
using menus::make_item;
using Props = std::map<std::string, Value>;

std::shared_ptr<menus::MenuItem> menu_of(std::vector<std::shared_ptr<menus::MenuItem>> items) {
  auto menu = make_item(ItemKind::submenu, "", "");
  menu->children = std::move(items);
  return menu;
}

int depth_of(const Node& node) {
  int deepest = 0;
  for (const Node& child : node.children) deepest = std::max(deepest, depth_of(child));
  return node.children.empty() ? 0 : deepest + 1;
}

std::size_t count(const Node& node) {
  std::size_t n = node.children.size();
  for (const Node& child : node.children) n += count(child);
  return n;
}

TEST(MenuLayout, EachKindOfItemHasItsProperties) {
  auto image = std::make_shared<const images::Image>(images::Image{1, 1, {1, 2, 3, 4}});
  struct Case {
    const char* name;
    std::function<void(menus::MenuItem&)> make;
    Props expected;
  };
  const Case cases[] = {
      {"plain", [](menus::MenuItem&) {}, {{"label", std::string("_Otevřít")}}},
      {"disabled", [](menus::MenuItem& i) { i.enabled = false; },
       {{"label", std::string("_Otevřít")}, {"enabled", false}}},
      {"check off", [](menus::MenuItem& i) { i.kind = ItemKind::check; },
       {{"label", std::string("_Otevřít")}, {"toggle-type", std::string("checkmark")}, {"toggle-state", 0}}},
      {"check on", [](menus::MenuItem& i) { i.kind = ItemKind::check; i.checked = true; },
       {{"label", std::string("_Otevřít")}, {"toggle-type", std::string("checkmark")}, {"toggle-state", 1}}},
      {"separator", [](menus::MenuItem& i) { i.kind = ItemKind::separator; i.enabled = false; },
       {{"type", std::string("separator")}}},
      {"submenu", [](menus::MenuItem& i) { i.kind = ItemKind::submenu; },
       {{"label", std::string("_Otevřít")}, {"children-display", std::string("submenu")}}},
      {"icon name", [](menus::MenuItem& i) { i.icon = menus::ItemIcon{"document-open", nullptr}; },
       {{"label", std::string("_Otevřít")}, {"icon-name", std::string("document-open")}}},
      {"icon image", [&](menus::MenuItem& i) { i.icon = menus::ItemIcon{"", image}; },
       {{"label", std::string("_Otevřít")}, {"icon-data", image}}},
      {"shortcut", [](menus::MenuItem& i) { i.accelerator = menus::Accelerator{true, true, true, true, "Page_Up"}; },
       {{"label", std::string("_Otevřít")},
        {"shortcut", Shortcut{{"Control", "Shift", "Alt", "Super", "Page_Up"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = make_item(ItemKind::normal, "open", "_Otevřít");
    c.make(*item);
    ItemIds ids;
    const Node root = layout(menu_of({item}), ids);
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.properties, (Props{{"children-display", std::string("submenu")}}));
    ASSERT_EQ(root.children.size(), 1U);
    EXPECT_EQ(root.children[0].properties, c.expected);
  }
  ItemIds ids;
  EXPECT_TRUE(layout(nullptr, ids).children.empty()) << "an icon without a menu has an empty root";
}

TEST(MenuLayout, IdsStayPutAndLeadBackToTheirItems) {
  auto first = make_item(ItemKind::normal, "a", "A");
  auto second = make_item(ItemKind::check, "b", "B");
  auto sub = menu_of({second});
  auto menu = menu_of({first, sub});
  ItemIds ids;
  const Node before = layout(menu, ids);
  ASSERT_EQ(before.children.size(), 2U);
  const std::int32_t first_id = before.children[0].id;
  const std::int32_t second_id = before.children[1].children.at(0).id;
  EXPECT_NE(first_id, 0);
  EXPECT_NE(first_id, second_id);
  EXPECT_EQ(ids.item_of(first_id), first);
  EXPECT_EQ(ids.item_of(second_id), second);

  // An item put in front and one taken out: the others keep their ids.
  auto added = make_item(ItemKind::normal, "c", "C");
  menu->children = {added, sub};
  first.reset();
  const Node after = layout(menu, ids);
  EXPECT_EQ(after.children[1].children.at(0).id, second_id);
  EXPECT_NE(after.children[0].id, second_id);
  EXPECT_EQ(ids.item_of(first_id), nullptr) << "the id of an item that is gone finds nothing";
  EXPECT_EQ(ids.item_of(12345), nullptr);

  // A part of the layout, as GetLayout(parent, depth) asks for it.
  const Node* found = find(after, after.children[1].id);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->children.at(0).id, second_id);
  EXPECT_TRUE(trimmed(*found, 0).children.empty());
  EXPECT_EQ(depth_of(trimmed(after, 1)), 1);
  EXPECT_EQ(depth_of(trimmed(after, -1)), 2);
  EXPECT_EQ(find(after, 12345), nullptr);
}

TEST(MenuLayout, DeepAndWideMenusAreBounded) {
  // A chain of nested submenus deeper than kMaxDepth: the deeper ones show empty.
  auto chain = menu_of({make_item(ItemKind::normal, "leaf", "Leaf")});
  for (int i = 0; i < menus::kMaxDepth + 5; ++i) {
    auto sub = make_item(ItemKind::submenu, "s", "S");
    sub->children = {chain};
    chain = sub;
  }
  ItemIds ids;
  EXPECT_EQ(depth_of(layout(menu_of(chain->children), ids)), menus::kMaxDepth);

  // One submenu placed twice in each of 16 nested menus: 2^17 places, cut at kMaxNodes.
  auto shared = menu_of({make_item(ItemKind::normal, "x", "X")});
  for (int i = 0; i < menus::kMaxDepth; ++i) shared = menu_of({shared, shared});
  const Node wide = layout(shared, ids);
  EXPECT_EQ(count(wide), kMaxNodes);

  // A label of 256 KiB in 5 000 places: the layout stops at the text budget (one place).
  auto long_label = make_item(ItemKind::normal, "l", std::string(256 << 10, 'a'));
  EXPECT_EQ(count(layout(menu_of(std::vector(5000, long_label)), ids)), 1U);
}

}  // namespace
}  // namespace velumo::platform::dbus
