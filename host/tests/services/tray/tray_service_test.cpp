// The tray service through its handlers, with a fake tray port: what each call shows on
// the "desktop" (the fake's icons), which calls are refused with what text and change
// nothing, when icons leave the desktop (remove, closeResource, the page going), and the
// "tray" event of a click.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/resource_table.h"
#include "model/image.h"
#include "model/menu_model.h"
#include "services/tray/tray_service.h"
#include "support/recording_responder.h"

namespace velumo::tray {
namespace {

using nlohmann::json;

// The desktop as the fake tray sees it: the icons shown now, by id, with their last state.
struct Desktop {
  std::map<std::string, platform::TrayIconState> shown;
  // The click handlers given to add(), kept by icon id so that a test can click an icon itself.
  std::map<std::string, std::function<void(platform::TrayClick)>> clicks;
  // Counts update() calls only; showing a new icon through add() leaves it alone.
  int updates = 0;
  std::optional<std::string> refuse;  // add() fails with this text
};

// An icon is on the desktop for as long as this object lives: the destructor takes out its state
// and its click handler. Tests can therefore see from `shown` whether the service has really let
// go of an icon. It keeps a reference to the Desktop, which must outlive it.
class FakeIcon : public platform::TrayIcon {
 public:
  FakeIcon(Desktop& desktop, std::string id) : desktop_(desktop), id_(std::move(id)) {}
  ~FakeIcon() override {
    desktop_.shown.erase(id_);
    desktop_.clicks.erase(id_);
  }
  void update(const platform::TrayIconState& state) override {
    desktop_.shown[id_] = state;
    ++desktop_.updates;
  }

 private:
  Desktop& desktop_;
  std::string id_;
};

class FakeTray : public platform::SystemTray {
 public:
  explicit FakeTray(Desktop& desktop) : desktop_(desktop) {}
  Result<std::unique_ptr<platform::TrayIcon>> add(const platform::TrayIconState& state,
                                                  std::function<void(platform::TrayClick)> on_click) override {
    // The refusal comes before anything is recorded, so a failed add() leaves no trace on the
    // desktop.
    if (desktop_.refuse) return fail(*desktop_.refuse);
    desktop_.shown[state.id] = state;
    desktop_.clicks[state.id] = std::move(on_click);
    return std::unique_ptr<platform::TrayIcon>(std::make_unique<FakeIcon>(desktop_, state.id));
  }

 private:
  Desktop& desktop_;
};

class Tray : public ::testing::Test {
 protected:
  // Declared first and so destroyed last: icons still held by the service or the table write to it
  // from their destructors.
  Desktop desktop;
  std::vector<std::pair<std::string, json>> events;
  TrayService service{std::make_shared<FakeTray>(desktop),
                      [this](std::string_view event, const json& payload) { events.emplace_back(event, payload); }};
  // Stands for the page's handles. It starts with four entries, the image, two menus and an item,
  // and the page_gone test counts on that number.
  std::shared_ptr<bridge::ResourceTable> table = std::make_shared<bridge::ResourceTable>();
  std::shared_ptr<images::Image> image =
      std::make_shared<images::Image>(images::Image{1, 1, {255, 0, 0, 255}});
  std::shared_ptr<menus::MenuItem> menu = menus::make_item(menus::ItemKind::submenu, "m", "");
  std::shared_ptr<menus::MenuItem> item = menus::make_item(menus::ItemKind::normal, "i", "Položka");
  std::uint32_t image_rid = table->add(image);
  std::uint32_t menu_rid = table->add(menu);
  // One item in 5 000 places: more than a tray host is sent in one layout.
  std::shared_ptr<menus::MenuItem> huge = [this] {
    // The same item is put in 5000 places, so the limit of 4096 is seen to count places and not
    // distinct items. The initialiser copies `item`, which must therefore be declared above it.
    auto m = menus::make_item(menus::ItemKind::submenu, "huge", "");
    m->children.assign(5000, item);
    return m;
  }();
  std::uint32_t huge_rid = table->add(huge);
  std::uint32_t item_rid = table->add(item);

  test::Answer run(const std::string& operation, json args) {
    auto request = test::call(operation, std::move(args));
    // Handles in the arguments are looked up in the table the request carries, so each call must
    // be given the fixture's table.
    request.resources = table;
    test::Answer answer;
    test::invoke(service.handlers(), std::move(request), test::recording(answer));
    EXPECT_TRUE(answer.answered) << operation;
    return answer;
  }
  // Gives back the new icon's handle. A refusal is recorded as a test failure and returns 0, so
  // the test goes on without reading a number from an error text.
  std::uint32_t make(json args) {
    auto answer = run("trayNew", std::move(args));
    EXPECT_TRUE(answer.ok) << answer.payload;
    return answer.ok ? answer.value().get<std::uint32_t>() : 0;
  }
};

TEST_F(Tray, NewShowsEveryArgumentAndGetByIdFindsTheHandle) {
  const auto rid = make({{"id", "main"}, {"icon", image_rid}, {"tooltip", "Nápověda"}, {"title", "Velumo"},
                         {"menu", menu_rid}, {"visible", false}});
  ASSERT_TRUE(desktop.shown.contains("main"));
  const auto& shown = desktop.shown["main"];
  ASSERT_TRUE(shown.icon);
  // Both sides are shared pointers, so this asks for the very same image and not for one with
  // equal pixels. The menu is compared in the same way.
  EXPECT_EQ(shown.icon->image, image);
  EXPECT_EQ(shown.tooltip, "Nápověda");
  EXPECT_EQ(shown.title, "Velumo");
  EXPECT_EQ(shown.menu, menu);
  EXPECT_FALSE(shown.visible);
  EXPECT_EQ(run("trayGetById", {{"id", "main"}}).value(), json(rid));
  EXPECT_EQ(run("trayGetById", {{"id", "other"}}).value(), json(nullptr));

  // A string for the icon is a name, not a handle, so the state has a name and no image. The rest
  // shows the defaults: the id `tray-1`, visible, no menu.
  make({{"icon", "mail-unread"}});
  const auto& named = desktop.shown["tray-1"];
  ASSERT_TRUE(named.icon);
  EXPECT_EQ(named.icon->name, "mail-unread");
  EXPECT_EQ(named.icon->image, nullptr);
  EXPECT_TRUE(named.visible);
  EXPECT_EQ(named.menu, nullptr);
}

TEST_F(Tray, DefaultIdsSkipIdsInUse) {
  // The first default id is taken by hand, so the two icons without an id get `tray-2` and
  // `tray-3`. The size of 3 shows that none of them replaced another.
  make({{"id", "tray-1"}});
  make({});
  make({});
  EXPECT_TRUE(desktop.shown.contains("tray-2"));
  EXPECT_TRUE(desktop.shown.contains("tray-3"));
  EXPECT_EQ(desktop.shown.size(), 3U);
}

TEST_F(Tray, SettersChangeWhatTheDesktopShows) {
  const auto rid = make({{"id", "t"}, {"icon", "a"}, {"tooltip", "x"}, {"title", "y"}, {"menu", menu_rid}});
  using State = platform::TrayIconState;
  struct Case {
    const char* operation;
    json args;
    std::function<void(const State&)> check;
  };
  // All rows act on one icon, in this order, and build on each other: the icon goes from a handle
  // to a name to nothing, and the menu is removed and set again. For the icon and the menu null
  // means none; for the tooltip it means an empty text.
  const Case cases[] = {
      {"traySetIcon", {{"icon", image_rid}}, [&](const State& s) { ASSERT_TRUE(s.icon); EXPECT_EQ(s.icon->image, image); }},
      {"traySetIcon", {{"icon", "b"}}, [](const State& s) { ASSERT_TRUE(s.icon); EXPECT_EQ(s.icon->name, "b"); }},
      {"traySetIcon", {{"icon", nullptr}}, [](const State& s) { EXPECT_FALSE(s.icon); }},
      {"traySetMenu", {{"menu", nullptr}}, [](const State& s) { EXPECT_EQ(s.menu, nullptr); }},
      {"traySetMenu", {{"menu", menu_rid}}, [&](const State& s) { EXPECT_EQ(s.menu, menu); }},
      {"traySetTooltip", {{"tooltip", "Nový"}}, [](const State& s) { EXPECT_EQ(s.tooltip, "Nový"); }},
      {"traySetTooltip", {{"tooltip", nullptr}}, [](const State& s) { EXPECT_EQ(s.tooltip, ""); }},
      {"traySetTitle", {{"title", "Titul"}}, [](const State& s) { EXPECT_EQ(s.title, "Titul"); }},
      {"traySetVisible", {{"visible", false}}, [](const State& s) { EXPECT_FALSE(s.visible); }},
      {"traySetVisible", {{"visible", true}}, [](const State& s) { EXPECT_TRUE(s.visible); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    json args = c.args;
    // The handle is known only at run time, so it is added to a copy of the row's arguments.
    args["rid"] = rid;
    const int before = desktop.updates;
    auto answer = run(c.operation, args);
    ASSERT_TRUE(answer.ok) << answer.payload;
    EXPECT_EQ(answer.value(), json(nullptr));
    // Each setter must reach the desktop exactly once. A setter that only stored the value would
    // leave the count as it was, and one that sent it twice would raise it by two.
    EXPECT_EQ(desktop.updates, before + 1);
    c.check(desktop.shown["t"]);
  }
}

TEST_F(Tray, BadInputIsRefusedWithItsTextAndChangesNothing) {
  const auto rid = make({{"id", "t"}, {"title", "kept"}});
  // A handle that was valid once. No row below adds an icon, so its number cannot come to mean
  // something else before it is tried.
  const auto removed = make({{"id", "gone"}});
  ASSERT_TRUE(run("trayRemoveById", {{"id", "gone"}}).ok);
  const std::string r = std::to_string(rid);
  struct Case {
    const char* operation;
    json args;
    // A std::string, unlike the operation, because several texts are put together from handles
    // known only at run time.
    std::string error;
  };
  // A handle of the wrong kind gets the same text as an unknown one: an image given as a menu
  // reads like the number 999. The item's handle is of the right type but is not a submenu, so it
  // has an error of its own. A missing key, a wrong type and a number outside u32 are told apart
  // as well.
  const Case cases[] = {
      {"trayNew", {{"id", "t"}}, "a tray icon with the id `t` already exists"},
      {"trayNew", {{"id", 5}}, "invalid args `id` for command `trayNew`: invalid type: integer `5`, expected a string"},
      {"trayNew", {{"menu", image_rid}}, "The resource id " + std::to_string(image_rid) + " is invalid."},
      {"trayNew", {{"menu", item_rid}}, "menu item `i` is not a menu"},
      {"trayNew", {{"icon", menu_rid}}, "The resource id " + std::to_string(menu_rid) + " is invalid."},
      {"trayNew", {{"icon", true}},
       "invalid args `icon` for command `trayNew`: invalid type: boolean `true`, expected an image handle or an icon "
       "name"},
      {"trayNew", {{"icon", ""}},
       "invalid args `icon` for command `trayNew`: invalid type: string \"\", expected an image handle or an icon "
       "name"},
      {"trayNew", {{"icon", -1}}, "invalid args `icon` for command `trayNew`: invalid value: integer `-1`, expected u32"},
      {"trayNew", {{"visible", "yes"}},
       "invalid args `visible` for command `trayNew`: invalid type: string \"yes\", expected a boolean"},
      {"traySetTitle", {{"title", "x"}}, "command traySetTitle missing required key rid"},
      {"traySetTitle", {{"rid", 999}, {"title", "x"}}, "The resource id 999 is invalid."},
      {"traySetTitle", {{"rid", image_rid}, {"title", "x"}}, "The resource id " + std::to_string(image_rid) + " is invalid."},
      {"traySetTitle", {{"rid", removed}, {"title", "x"}}, "The resource id " + std::to_string(removed) + " is invalid."},
      {"traySetTitle", {{"rid", rid}, {"title", 1}},
       "invalid args `title` for command `traySetTitle`: invalid type: integer `1`, expected a string"},
      {"traySetMenu", {{"rid", rid}, {"menu", image_rid}}, "The resource id " + std::to_string(image_rid) + " is invalid."},
      {"traySetMenu", {{"rid", rid}, {"menu", huge_rid}},
       "menu `huge` is too large to show: more than 4096 entries (a submenu counts again at every place it sits)"},
      {"trayNew", {{"id", "n"}, {"menu", huge_rid}},
       "menu `huge` is too large to show: more than 4096 entries (a submenu counts again at every place it sits)"},
      {"traySetIcon", {{"rid", rid}, {"icon", 999}}, "The resource id 999 is invalid."},
      {"traySetVisible", {{"rid", rid}}, "command traySetVisible missing required key visible"},
      {"trayGetById", json::object(), "command trayGetById missing required key id"},
      {"trayRemoveById", {{"id", 1}},
       "invalid args `id` for command `trayRemoveById`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    // Taken before each call, so that a refused call can be shown to send no update and to leave
    // no handle behind. The icon `t` must also still be the only one shown, with its title
    // unchanged.
    const int updates = desktop.updates;
    const auto table_size = table->size();
    auto answer = run(c.operation, c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.payload, c.error);
    EXPECT_EQ(desktop.updates, updates);
    EXPECT_EQ(table->size(), table_size);
    EXPECT_EQ(desktop.shown.size(), 1U);
    EXPECT_EQ(desktop.shown["t"].title, "kept");
  }
}

TEST_F(Tray, AnIconThatCannotBeShownTakesNoHandleAndNoId) {
  // Makes the fake's add() fail. The text must reach the page unchanged, and the table must not
  // grow.
  desktop.refuse = "the session bus could not be reached: no address";
  const auto table_size = table->size();
  auto answer = run("trayNew", {{"id", "t"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "the session bus could not be reached: no address");
  EXPECT_EQ(table->size(), table_size);
  desktop.refuse.reset();
  // The same id is tried again once add() works: had the failed call reserved it, this would be
  // refused as a duplicate.
  make({{"id", "t"}});
  EXPECT_TRUE(desktop.shown.contains("t"));
}

TEST_F(Tray, IconsLeaveTheDesktopByIdByCloseResourceAndWithThePage) {
  const auto a = make({{"id", "a"}});
  const auto b = make({{"id", "b"}});
  make({{"id", "c"}});

  // Removal by id must clear three places: the desktop, the lookup by id and the page's handle in
  // the table.
  ASSERT_TRUE(run("trayRemoveById", {{"id", "a"}}).ok);
  EXPECT_FALSE(desktop.shown.contains("a"));
  EXPECT_EQ(run("trayGetById", {{"id", "a"}}).value(), json(nullptr));
  EXPECT_FALSE(table->get<TrayResource>(a));
  EXPECT_TRUE(run("trayRemoveById", {{"id", "a"}}).ok) << "an unknown id succeeds";

  // Here the handle is taken from the table directly and no tray operation runs. The icon must
  // still leave the desktop at once, and the service must neither find its id nor treat it as in
  // use.
  ASSERT_TRUE(table->take(b));  // closeResource
  EXPECT_FALSE(desktop.shown.contains("b"));
  EXPECT_EQ(run("trayGetById", {{"id", "b"}}).value(), json(nullptr));
  make({{"id", "b"}});  // the id is free again
  make({{"id", "a"}});

  // At this point `a`, `b` and `c` are all shown, two of them made again after a removal. The
  // service must drop its own handles and leave the other resources in the table.
  service.page_gone();
  EXPECT_TRUE(desktop.shown.empty());
  EXPECT_EQ(table->size(), 4U) << "the image, the menus and the item stay";
  EXPECT_EQ(run("trayGetById", {{"id", "c"}}).value(), json(nullptr));
}

TEST_F(Tray, IconsAreCappedAndAGoneIconFreesItsPlace) {
  std::vector<std::uint32_t> rids;
  // Fills every place with icons that get default ids. The next one has an id of its own, so the
  // refusal can only come from the cap of 64.
  for (std::size_t i = 0; i < kMaxTrayIcons; ++i) rids.push_back(make({}));
  auto refused = run("trayNew", {{"id", "one too many"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.payload, "at most 64 tray icons can be shown at once");
  EXPECT_FALSE(desktop.shown.contains("one too many"));
  ASSERT_TRUE(table->take(rids.back()));  // closeResource
  // The id refused above now fits: one place was freed, and the refused call had not kept the id.
  make({{"id", "one too many"}});
}

TEST_F(Tray, AClickOnTheIconTellsThePage) {
  make({{"id", "t"}});
  // The port's click has only a kind and a position, so the service must add the icon's id itself.
  // A primary click is sent as `activate`, a secondary one as `secondaryActivate`, and a negative
  // coordinate such as -5 keeps its sign.
  desktop.clicks["t"]({platform::TrayClick::Kind::primary, 10, 20});
  desktop.clicks["t"]({platform::TrayClick::Kind::secondary, -5, 0});
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].first, "tray");
  EXPECT_EQ(events[0].second, (json{{"id", "t"}, {"action", "activate"}, {"x", 10}, {"y", 20}}));
  EXPECT_EQ(events[1].second, (json{{"id", "t"}, {"action", "secondaryActivate"}, {"x", -5}, {"y", 0}}));
}

}  // namespace
}  // namespace velumo::tray
