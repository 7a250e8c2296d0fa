// The menu operations through a recording fake of the window's menu view: what the page
// builds, what it reads back, what the user's activations send it, and the texts for bad
// input.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/resource_table.h"
#include "model/menu_budget.h"
#include "services/menus/menus_service.h"
#include "support/recording_responder.h"

namespace velumo::menus {
namespace {

using nlohmann::json;

// Runs the menu calls without a real window. The fixture sends calls by name through the service's
// handlers with one shared resource table, so a handle returned by one call can be used in the
// next. User activations go straight into the service's model and come back either as page events
// or as standard actions, which the fixture collects in order. The recording view takes the
// window's place and keeps what it was told to show; a test must attach it before a menu can be
// shown. The last test uses the model's search functions alone.
class RecordingView : public platform::MenuView {
 public:
  // Null both before anything is set and after the window menu is removed.
  std::shared_ptr<MenuItem> window_menu;
  // One entry for each popup; an entry without a value means the page gave no position.
  std::vector<std::optional<platform::PagePoint>> popups;
  int clears = 0;
  void set_window_menu(std::shared_ptr<MenuItem> menu) override { window_menu = std::move(menu); }
  // Succeeds whatever it is given, so an error from menuPopup in these tests comes from the
  // service and not from the view.
  Result<void> popup(std::shared_ptr<MenuItem>, std::optional<platform::PagePoint> at) override {
    popups.push_back(at);
    return {};
  }
  void clear() override { ++clears; }
};

class MenusServiceTest : public ::testing::Test {
 protected:
  // Event name and payload in the order the service sent them.
  std::vector<std::pair<std::string, json>> events;
  std::vector<StandardAction> actions;
  // Members are built in the order they are declared. The callback writes to events, so events
  // stands before the service, and the handlers, taken from the service, stand after it.
  MenusService service{[this](std::string_view event, const json& payload) { events.emplace_back(event, payload); }};
  bridge::OperationRows handlers = service.handlers();
  std::shared_ptr<bridge::ResourceTable> resources = std::make_shared<bridge::ResourceTable>();
  RecordingView view;
  // Counts the model's change notifications, not the calls that caused them.
  int changes = 0;

  // The test framework builds a new fixture for each test, so the hooks are set again and the
  // counters start from zero.
  void SetUp() override {
    service.model().set_action_runner([this](StandardAction action) { actions.push_back(action); });
    service.model().subscribe([this] { ++changes; });
  }

  // Sends one call and expects the answer to be there as soon as invoke returns; a handler that
  // answered later would fail here.
  test::Answer run(const std::string& operation, json args = json::object()) {
    test::Answer answer;
    bridge::InvokeRequest request = test::call(operation, std::move(args));
    request.resources = resources;
    test::invoke(handlers, std::move(request), test::recording(answer));
    EXPECT_TRUE(answer.answered) << operation;
    return answer;
  }
  json ok(const std::string& operation, json args = json::object()) {
    test::Answer answer = run(operation, std::move(args));
    EXPECT_TRUE(answer.ok) << operation << " " << args << ": " << answer.payload;
    // A failed call gives JSON null, so the test goes on after the reported failure instead of
    // reading a value that is not there.
    return answer.ok ? answer.value() : json();
  }
  // Returns the payload as it came, so tests compare the exact text the page would receive.
  std::string error(const std::string& operation, json args = json::object()) {
    test::Answer answer = run(operation, std::move(args));
    EXPECT_FALSE(answer.ok) << operation << " answered " << answer.payload;
    return answer.payload;
  }
  // The handle must be open and must name a menu item, because the lookup is dereferenced without
  // a test. The item returned is the stored object itself, so changes to it are seen by the
  // service.
  std::shared_ptr<MenuItem> item(std::uint32_t rid) { return *resources->get<MenuItem>(rid); }
  // Reads the order through menuItems, as the page would, and not from the children directly.
  // Listing can also open new handles for entries whose handle was closed.
  std::vector<std::string> ids(std::uint32_t menu) {
    std::vector<std::string> out;
    for (const auto& entry : ok("menuItems", {{"rid", menu}})) out.push_back(entry["id"]);
    return out;
  }
};

TEST_F(MenusServiceTest, ItemsGoWhereTheyAreAskedAndReadBack) {
  const auto a = ok("menuItemNew", {{"id", "a"}, {"text", "_A"}});
  const auto b = ok("menuItemNew", {{"id", "b"}, {"kind", "check"}, {"checked", true}});
  const auto c = ok("menuItemNew", {{"text", "bez id"}});
  const auto sep = ok("menuItemNew", {{"kind", "separator"}});
  const auto menu = ok("menuNew", {{"id", "m"}, {"items", {a}}});
  ok("menuAppend", {{"rid", menu}, {"item", b}});
  ok("menuPrepend", {{"rid", menu}, {"item", c}});
  // The menu is now c, a, b. Position 3 equals its length and is accepted, so the separator goes
  // to the end.
  ok("menuInsert", {{"rid", menu}, {"item", sep}, {"position", 3}});
  // An item made without an id is known by its handle.
  EXPECT_EQ(ids(menu), (std::vector<std::string>{c.dump(), "a", "b", ""}));
  EXPECT_EQ(ok("menuItems", {{"rid", menu}})[2], (json{{"rid", b}, {"kind", "check"}, {"id", "b"}, {"text", ""}}));

  // The answer is the handle the page already holds for the removed item, since that handle is
  // still open.
  EXPECT_EQ(ok("menuRemoveAt", {{"rid", menu}, {"position", 0}}), c);
  ok("menuRemove", {{"rid", menu}, {"item", sep}});
  EXPECT_EQ(ids(menu), (std::vector<std::string>{"a", "b"}));

  ok("menuItemSetText", {{"rid", a}, {"text", "Nový _text"}});
  ok("menuItemSetEnabled", {{"rid", a}, {"enabled", false}});
  ok("menuItemSetChecked", {{"rid", b}, {"checked", false}});
  ok("menuItemSetAccelerator", {{"rid", a}, {"accelerator", "Ctrl+Shift+S"}});
  EXPECT_EQ(ok("menuItemText", {{"rid", a}}), "Nový _text");
  EXPECT_EQ(ok("menuItemIsEnabled", {{"rid", a}}), false);
  EXPECT_EQ(ok("menuItemIsChecked", {{"rid", b}}), false);
  // The key is stored in lower case: the S of the text becomes s.
  EXPECT_EQ(item(a)->accelerator, (Accelerator{true, true, false, false, "s"}));
  // Null removes the accelerator, which differs from leaving the key out.
  ok("menuItemSetAccelerator", {{"rid", a}, {"accelerator", nullptr}});
  EXPECT_FALSE(item(a)->accelerator);
  // Every change reached the views.
  EXPECT_GE(changes, 10);
}

TEST_F(MenusServiceTest, SubmenusAreFoundByIdAtAnyDepthAndKeepTheirHandles) {
  const auto deep = ok("menuItemNew", {{"id", "deep"}});
  const auto inner = ok("menuNew", {{"id", "inner"}, {"text", "_Vnitřní"}, {"items", {deep}}});
  const auto outer = ok("menuNew", {{"items", {inner}}});
  EXPECT_EQ(ok("menuGet", {{"rid", outer}, {"id", "deep"}}), deep);
  EXPECT_EQ(ok("menuGet", {{"rid", outer}, {"id", "inner"}}), inner);
  // An unknown id is answered with null and is not an error.
  EXPECT_EQ(ok("menuGet", {{"rid", outer}, {"id", "nikde"}}), nullptr);
  EXPECT_EQ(ok("menuItems", {{"rid", outer}})[0]["kind"], "submenu");
  // A handle the page closed is handed out anew; an open one is not duplicated.
  ok("menuItems", {{"rid", outer}});
  // The three handles are those of deep, inner and outer. The lookups and listings above reused
  // them.
  EXPECT_EQ(resources->size(), 3u);
  // Only the table lets go of the item here; the inner menu still holds it as a child, which is
  // why the next lookup can find it.
  ASSERT_TRUE(resources->take(deep));
  const auto again = ok("menuGet", {{"rid", outer}, {"id", "deep"}});
  EXPECT_NE(again, deep);
  EXPECT_EQ(ok("menuItemText", {{"rid", again}}), "");
}

TEST_F(MenusServiceTest, ActivationTogglesFirstThenTellsThePageOrRunsTheStandardAction) {
  const auto check = ok("menuItemNew", {{"id", "grid"}, {"kind", "check"}});
  const auto plain = ok("menuItemNew", {{"id", "save"}});
  const auto off = ok("menuItemNew", {{"id", "off"}, {"enabled", false}});
  // The four activations give three events. The check item starts unchecked, so its first event
  // carries true and its last carries false, the state after the toggle. The plain item's event
  // has no checked key, and the disabled item sends nothing.
  service.model().activate(item(check));
  service.model().activate(item(plain));
  service.model().activate(item(off));
  service.model().activate(item(check));
  EXPECT_EQ(events, (std::vector<std::pair<std::string, json>>{{"menu", {{"id", "grid"}, {"checked", true}}},
                                                               {"menu", {{"id", "save"}}},
                                                               {"menu", {{"id", "grid"}, {"checked", false}}}}));
  // The default menu's items act on the window instead of telling the page.
  const auto bar = ok("menuDefault");
  const auto copy = ok("menuGet", {{"rid", bar}, {"id", "copy"}});
  // menuGet answers null for an id it does not find, and looking up an item with null would break
  // the test, so this stops it first.
  ASSERT_TRUE(copy.is_number());
  EXPECT_EQ(item(copy)->accelerator, (Accelerator{true, false, false, false, "c"}));
  service.model().activate(item(copy));
  service.model().activate(item(ok("menuGet", {{"rid", bar}, {"id", "quit"}})));
  EXPECT_EQ(actions, (std::vector<StandardAction>{StandardAction::copy, StandardAction::quit}));
  // The count is the same as before the default menu was used, so neither copy nor quit reached
  // the page as an event.
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(MenusServiceTest, ShowingMenusNeedsTheWindowAndGoesWithThePage) {
  const auto menu = ok("menuNew");
  EXPECT_EQ(error("menuPopup", {{"rid", menu}}), "the window is not ready yet");
  EXPECT_EQ(error("menuSetAsWindowMenu", {{"rid", menu}}), "the window is not ready yet");
  service.attach(&view);
  // The app menu and the window menu arrive at the view through the same call. The comparison
  // below is of pointers, so the view receives the page's own menu and not a copy.
  ok("menuSetAsAppMenu", {{"rid", menu}});
  EXPECT_EQ(view.window_menu, item(menu));
  // Without a handle the call takes the window menu away, and the view is given null.
  ok("menuSetAsWindowMenu");
  EXPECT_EQ(view.window_menu, nullptr);
  ok("menuPopup", {{"rid", menu}});
  ok("menuPopup", {{"rid", menu}, {"position", {{"x", 12.5}, {"y", 40}}}});
  ASSERT_EQ(view.popups.size(), 2u);
  EXPECT_FALSE(view.popups[0]);
  EXPECT_EQ(view.popups[1]->x, 12.5);
  // The page's end must reach the view as one clear, so that menus do not outlive the page that
  // made them.
  service.page_gone();
  EXPECT_EQ(view.clears, 1);
}

// A page cannot make a view build without bound: a menu more than a view's budget is
// refused where it would be shown, and an item's text has a length.
TEST_F(MenusServiceTest, MenusTooLargeToShowAreRefusedWhereTheyWouldBeShown) {
  // Attached first, because otherwise the refusals below would be about the missing window and not
  // about the size.
  service.attach(&view);
  const auto one = ok("menuItemNew", {{"id", "x"}, {"text", "X"}});
  // Fills the children directly, past the checks that menuAppend makes, and returns the handle the
  // calls need.
  auto make_menu = [&](const std::string& id, std::vector<std::shared_ptr<MenuItem>> children) {
    const auto rid = ok("menuNew", {{"id", id}});
    item(rid)->children = std::move(children);  // as thousands of menuAppend calls would leave it
    return rid;
  };
  // One item repeated 100000 times: the budget counts places in the menu, not distinct items.
  const auto repeated = make_menu("repeated", std::vector(100000, item(one)));
  // One submenu placed twice at each of 20 levels: 2^20 places, 2^16 of them shown.
  auto shared = make_item(ItemKind::submenu, "level0", "L");
  shared->children = {item(one)};
  // Few objects exist, but the places double with each level down. Twelve levels give 4095 entries
  // and thirteen give 8191, so the limit of 4096 is passed long before the bottom.
  for (int level = 1; level < 20; ++level) {
    auto above = make_item(ItemKind::submenu, "level" + std::to_string(level), "L");
    above->children = {shared, shared};
    shared = above;
  }
  const auto diamond = make_menu("diamond", {shared});
  std::vector<std::shared_ptr<MenuItem>> long_texts;
  // 65 texts of 4096 bytes make 266240 bytes, one text more than the 262144 allowed. With 65
  // entries the entry limit is not reached, so the text limit is the one that answers.
  for (int i = 0; i < 65; ++i) long_texts.push_back(make_item(ItemKind::normal, "t", std::string(4096, 'a')));
  const auto wordy = make_menu("wordy", long_texts);
  // Exactly at the entry budget, with one byte of text an entry, so this menu must still be shown.
  const auto at_budget = make_menu("full", std::vector(kMaxViewEntries, item(one)));

  const std::string entries = " is too large to show: more than 4096 entries (a submenu counts again at every place it sits)";
  const std::vector<std::pair<json, std::string>> cases = {
      {repeated, "menu `repeated`" + entries},
      {diamond, "menu `diamond`" + entries},
      {wordy, "menu `wordy` is too large to show: more than 262144 bytes of item text"},
  };
  // The three ways to show a menu must give the same refusal, with the menu's id in the text.
  for (const auto& [rid, text] : cases) {
    EXPECT_EQ(error("menuSetAsWindowMenu", {{"rid", rid}}), text);
    EXPECT_EQ(error("menuSetAsAppMenu", {{"rid", rid}}), text);
    EXPECT_EQ(error("menuPopup", {{"rid", rid}}), text);
  }
  // Checked before the menu that fits is shown, so it proves that none of the refused menus got as
  // far as the view.
  EXPECT_EQ(view.window_menu, nullptr);
  EXPECT_TRUE(view.popups.empty());
  ok("menuSetAsWindowMenu", {{"rid", at_budget}});
  EXPECT_EQ(view.window_menu, item(at_budget));

  const std::string four_mib(std::size_t{4} << 20, 'a');
  EXPECT_EQ(error("menuItemNew", {{"text", four_mib}}), "menu item text is too long: at most 4096 bytes, got 4194304");
  EXPECT_EQ(error("menuNew", {{"text", std::string(4097, 'a')}}), "menu item text is too long: at most 4096 bytes, got 4097");
  EXPECT_EQ(error("menuItemSetText", {{"rid", one}, {"text", four_mib}}),
            "menu item text is too long: at most 4096 bytes, got 4194304");
  // The length is checked before the text is replaced, so a refused change leaves the old text in
  // place.
  EXPECT_EQ(item(one)->text, "X");
  // 4096 bytes is the longest text accepted; 4097 was refused above.
  ok("menuItemSetText", {{"rid", one}, {"text", std::string(4096, 'b')}});
}

TEST_F(MenusServiceTest, BadInputGetsItsTextAndChangesNothing) {
  service.attach(&view);
  const auto plain = ok("menuItemNew", {{"id", "plain"}});
  const auto sep = ok("menuItemNew", {{"kind", "separator"}});
  const auto inner = ok("menuNew", {{"id", "inner"}});
  const auto outer = ok("menuNew", {{"id", "outer"}, {"items", {inner}}});
  // An open handle to something that is not a menu item. The menu calls must answer it with the
  // same text as a number that was never handed out.
  const auto image = resources->add(std::make_shared<images::Image>(images::Image{1, 1, {0, 0, 0, 0}}));
  // The rows run in order on the same items, so they rely on earlier refusals having changed
  // nothing: the outer menu must keep its one item. With one item, insertion takes positions 0 and
  // 1 while removal takes 0 alone. Putting outer into inner is refused because inner already sits
  // in outer, and the two would contain each other.
  const struct {
    const char* operation;
    json args;
    std::string text;
  } cases[] = {
      {"menuAppend", {{"rid", 999}, {"item", plain}}, "The resource id 999 is invalid."},
      {"menuAppend", {{"rid", image}, {"item", plain}}, "The resource id " + std::to_string(image) + " is invalid."},
      {"menuSetAsWindowMenu", {{"rid", image}}, "The resource id " + std::to_string(image) + " is invalid."},
      {"menuAppend", {{"rid", plain}, {"item", sep}}, "menu item `plain` is not a menu"},
      {"menuAppend", {{"rid", outer}}, "command menuAppend missing required key item"},
      {"menuAppend", {{"rid", outer}, {"item", outer}}, "menu `outer` cannot contain itself"},
      {"menuAppend", {{"rid", inner}, {"item", outer}}, "menu `outer` cannot contain itself"},
      {"menuInsert", {{"rid", outer}, {"item", plain}, {"position", 2}}, "position 2 is out of range: menu `outer` has 1 items"},
      {"menuRemoveAt", {{"rid", outer}, {"position", 1}}, "position 1 is out of range: menu `outer` has 1 items"},
      {"menuRemove", {{"rid", outer}, {"item", plain}}, "menu item `plain` is not in menu `outer`"},
      {"menuNew", {{"items", {plain, "x"}}}, "invalid args `items` for command `menuNew`: invalid type: string \"x\", expected u32"},
      {"menuNew", {{"items", {plain, 999}}}, "The resource id 999 is invalid."},
      {"menuItemNew", {{"kind", "radio"}}, "unknown menu item kind `radio`: normal, check and separator exist"},
      {"menuItemNew", {{"checked", true}, {"id", "x"}}, "menu item `x` is not a check item"},
      {"menuItemNew", {{"accelerator", "Ctrl+SS"}}, "invalid accelerator `Ctrl+SS`: unknown key `SS`"},
      {"menuItemNew", {{"accelerator", "Shift+A"}},
       "invalid accelerator `Shift+A`: a key without Ctrl, Alt or Super would be taken from every text field of "
       "the page (only F1 to F24 may go without them)"},
      {"menuItemNew", {{"kind", "separator"}, {"accelerator", "F5"}}, "menu item `(no id)` cannot have an accelerator"},
      {"menuItemNew", {{"icon", true}}, "invalid args `icon` for command `menuItemNew`: invalid type: boolean `true`, expected an image handle or an icon name"},
      {"menuItemSetIcon", {{"rid", plain}, {"icon", 999}}, "The resource id 999 is invalid."},
      {"menuItemSetText", {{"rid", sep}, {"text", "x"}}, "menu item `(no id)` is a separator"},
      {"menuItemSetText", {{"rid", plain}}, "command menuItemSetText missing required key text"},
      {"menuItemSetEnabled", {{"rid", plain}, {"enabled", "yes"}}, "invalid args `enabled` for command `menuItemSetEnabled`: invalid type: string \"yes\", expected a boolean"},
      {"menuItemIsChecked", {{"rid", plain}}, "menu item `plain` is not a check item"},
      {"menuItemSetAccelerator", {{"rid", inner}, {"accelerator", "F5"}}, "menu item `inner` cannot have an accelerator"},
      {"menuItemSetAccelerator", {{"rid", plain}, {"accelerator", "Ctrl+"}}, "invalid accelerator `Ctrl+`: it has no key"},
      {"menuItemSetAccelerator", {{"rid", plain}, {"accelerator", "Space"}},
       "invalid accelerator `Space`: a key without Ctrl, Alt or Super would be taken from every text field of "
       "the page (only F1 to F24 may go without them)"},
      {"menuPopup", {{"rid", outer}, {"position", {{"x", 1}}}}, "invalid args `position` for command `menuPopup`: expected {x, y} with finite numbers"},
      {"menuPopup", {{"rid", outer}, {"position", {{"x", 1}, {"y", "2"}}}}, "invalid args `position` for command `menuPopup`: expected {x, y} with finite numbers"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.operation, c.args), c.text) << c.operation << " " << c.args;
  // These lines look for traces of a call that changed something before it failed, such as an item
  // appended or a text set.
  EXPECT_EQ(ids(outer), (std::vector<std::string>{"inner"}));
  EXPECT_EQ(ids(inner), (std::vector<std::string>{}));
  EXPECT_EQ(ok("menuItemText", {{"rid", plain}}), "");
  EXPECT_FALSE(item(plain)->accelerator);
  EXPECT_TRUE(view.popups.empty());
  EXPECT_EQ(view.window_menu, nullptr);
}

// Menus may share submenus; the walks that look through them end and find what is there.
TEST(MenuModel, WalksThroughSharedSubmenusEndAndFind) {
  auto leaf = make_item(ItemKind::normal, "leaf", "");
  auto shared = make_item(ItemKind::submenu, "shared", "");
  shared->children = {leaf};
  auto top = make_item(ItemKind::submenu, "top", "");
  // 20 levels, each holding the level below twice: 2^20 paths, 20 menus.
  auto level = shared;
  // Both children are the same object, so the paths to the leaf double on each pass while the
  // number of menus grows by one.
  for (int i = 0; i < 20; ++i) {
    auto up = make_item(ItemKind::submenu, "level", "");
    up->children = {level, level};
    level = up;
  }
  top->children = {level};
  EXPECT_EQ(find_by_id(*top, "leaf"), leaf);
  // A missing id is the hardest search, as no match ends it early. Following each path separately
  // would mean over a million visits to the shared submenu.
  EXPECT_EQ(find_by_id(*top, "none"), nullptr);
  EXPECT_TRUE(contains(*top, *leaf));
  // Containment has a direction: shared is inside top, but top is not inside shared.
  EXPECT_FALSE(contains(*shared, *top));
}

}  // namespace
}  // namespace velumo::menus
