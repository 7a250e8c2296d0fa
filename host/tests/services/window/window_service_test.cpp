// The window queries and application events through a fake of the window port: argument
// checks, the answers' JSON shapes, and which listener gets which event.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/window/window_service.h"
#include "support/channel_sinks.h"
#include "support/recording_responder.h"

namespace velumo::window {
namespace {

using nlohmann::json;
using platform::MonitorInfo;
using platform::WindowEvent;

// The work area begins 32 pixels down and is that much shorter: 1080 - 32 = 1048. Because it
// differs from the monitor's own position and size, an answer that mixed the two up would fail.
const MonitorInfo kLeft{"Left", {0, 0}, {1920, 1080}, 1, {0, 32}, {1920, 1048}};
// Begins at x 1920, where the left monitor ends, and has scale 2 so that the two can be told apart
// by it.
const MonitorInfo kRight{"Right", {1920, 0}, {2560, 1440}, 2, {1920, 0}, {2560, 1440}};

// Answers with fixed values, chosen so that similar queries differ: the inner and outer positions
// and sizes are all distinct, and a handler that asked for the wrong one would be noticed.
class FakeWindow : public platform::WindowQueries {
 public:
  // Starts with the defaults of WindowFlags, and the query test relies on them for every flag it
  // does not set.
  platform::WindowFlags state;
  int toggles = 0;
  int watch_calls = 0;
  // Empty until the service asks to watch the window; `fire` sends its events through it.
  std::function<void(const WindowEvent&)> sink;

  double scale_factor() override { return 2; }
  platform::Point inner_position() override { return {110, 220}; }
  platform::Point outer_position() override { return {100, 190}; }
  platform::Size inner_size() override { return {1600, 1200}; }
  platform::Size outer_size() override { return {1620, 1240}; }
  platform::WindowFlags flags() override { return state; }
  std::string title() override { return "Velumo – obrázky"; }
  std::string theme() override { return "dark"; }
  std::optional<MonitorInfo> current_monitor() override { return kRight; }
  // No primary monitor, so that the null answer is covered; the current monitor covers the other
  // case.
  std::optional<MonitorInfo> primary_monitor() override { return std::nullopt; }
  std::vector<MonitorInfo> monitors() override { return {kLeft, kRight}; }
  // The right and lower edges are outside: x 1919 is on the left monitor and 1920 on the right
  // one. The vertical test starts at 0 and not at the monitor's position, which is enough as long
  // as both begin at y 0.
  std::optional<MonitorInfo> monitor_at(platform::Point p) override {
    for (const auto& m : monitors())
      if (p.x >= m.position.x && p.x < m.position.x + m.size.width && p.y >= 0 && p.y < m.size.height) return m;
    return std::nullopt;
  }
  // Left of both monitors, to show that negative coordinates get through unchanged.
  platform::Point cursor_position() override { return {-5, 7}; }
  void toggle_maximize() override { ++toggles; }
  platform::Point webview_position() override { return {0, 0}; }
  platform::Size webview_size() override { return {1600, 1180}; }
  // A later call replaces the sink. The count is what lets the tests tell one call from several.
  void watch(std::function<void(const WindowEvent&)> s) override {
    ++watch_calls;
    sink = std::move(s);
  }
};

// kRight as the page sees it, written out by hand and not derived, so the two have to be changed
// together.
const json kRightJson = {{"name", "Right"},
                         {"position", {{"x", 1920}, {"y", 0}}},
                         {"size", {{"width", 2560}, {"height", 1440}}},
                         {"scaleFactor", 2.0},
                         {"workArea", {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1440}}}}}};

// Starts without a window: a test attaches the fake itself, which leaves room to test the time
// before that. The rows are taken from the service once, so it has to be declared before them.
class WindowServiceTest : public ::testing::Test {
 protected:
  FakeWindow fake;
  WindowService service;
  bridge::OperationRows handlers = service.handlers();
  std::shared_ptr<test::RecordingSink> page = std::make_shared<test::RecordingSink>();

  // All requests of a test share the `page` sink, so messages to different channels end up in one
  // record in the order they were sent. The answer is expected before `invoke` returns.
  test::Answer run(const std::string& operation, json args = json::object()) {
    test::Answer answer;
    bridge::InvokeRequest request = test::call(operation, std::move(args));
    request.channels = page;
    test::invoke(handlers, std::move(request), test::recording(answer));
    EXPECT_TRUE(answer.answered) << operation;
    return answer;
  }
  // After a failure it returns null instead of parsing the error text as JSON. A test that expects
  // null cannot pass by that, since the failed expectation above has already been recorded.
  json ok(const std::string& operation, json args = json::object()) {
    test::Answer answer = run(operation, std::move(args));
    EXPECT_TRUE(answer.ok) << operation << ": " << answer.payload;
    return answer.ok ? answer.value() : json();
  }
  std::string error(const std::string& operation, json args = json::object()) {
    test::Answer answer = run(operation, std::move(args));
    EXPECT_FALSE(answer.ok) << operation << " answered " << answer.payload;
    return answer.payload;
  }
  // Stands for the window system reporting something. The check ends only this function, not the
  // test, but it keeps an empty sink from being called.
  void fire(WindowEvent event) {
    ASSERT_TRUE(fake.sink) << "no sink is watching the window";
    fake.sink(event);
  }
};

TEST_F(WindowServiceTest, QueriesAnswerThePortsValuesInTheirShapes) {
  service.attach(&fake);
  // These three flags are set here; the other expectations about flags rest on the defaults.
  fake.state.maximized = true;
  fake.state.always_on_top = true;
  fake.state.closable = false;
  // In the expected values, {"main"} is a list with one string, while pairs that start with a
  // string make an object. The list of webviews needs json::array to remain a list around its one
  // object. Of the two points asked for, x 2000 lies on the right monitor, and x -1 on neither,
  // which gives null. Some rows name the label "main" and others leave it out; both mean the same
  // window.
  const struct {
    const char* operation;
    json args;
    json expected;
  } cases[] = {
      {"getAllWindows", json::object(), {"main"}},
      {"getAllWebviews", json::object(), json::array({{{"label", "main"}, {"windowLabel", "main"}}})},
      {"scaleFactor", json::object(), 2.0},
      {"innerPosition", json::object(), {{"x", 110}, {"y", 220}}},
      {"outerPosition", {{"label", "main"}}, {{"x", 100}, {"y", 190}}},
      {"innerSize", json::object(), {{"width", 1600}, {"height", 1200}}},
      {"outerSize", json::object(), {{"width", 1620}, {"height", 1240}}},
      {"isMaximized", json::object(), true},
      {"isAlwaysOnTop", json::object(), true},
      {"isClosable", json::object(), false},
      {"isFullscreen", json::object(), false},
      {"isMinimized", json::object(), false},
      {"isFocused", json::object(), false},
      {"isDecorated", json::object(), true},
      {"isResizable", json::object(), true},
      {"isMaximizable", json::object(), true},
      {"isMinimizable", json::object(), true},
      {"isVisible", json::object(), true},
      {"isEnabled", json::object(), true},
      {"title", json::object(), "Velumo – obrázky"},
      {"theme", json::object(), "dark"},
      {"currentMonitor", json::object(), kRightJson},
      {"primaryMonitor", json::object(), nullptr},
      {"availableMonitors", json::object(), json::array({json{{"name", "Left"},
                                                          {"position", {{"x", 0}, {"y", 0}}},
                                                          {"size", {{"width", 1920}, {"height", 1080}}},
                                                          {"scaleFactor", 1.0},
                                                          {"workArea",
                                                           {{"position", {{"x", 0}, {"y", 32}}},
                                                            {"size", {{"width", 1920}, {"height", 1048}}}}}},
                                                     kRightJson})},
      {"monitorFromPoint", {{"x", 2000}, {"y", 10}}, kRightJson},
      {"monitorFromPoint", {{"x", -1}, {"y", 10}}, nullptr},
      {"cursorPosition", json::object(), {{"x", -5}, {"y", 7}}},
      {"webviewPosition", {{"label", "main"}}, {{"x", 0}, {"y", 0}}},
      {"webviewSize", json::object(), {{"width", 1600}, {"height", 1180}}},
      {"toggleDevtools", json::object(), nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(ok(c.operation, c.args), c.expected) << c.operation << " " << c.args.dump();
}

TEST_F(WindowServiceTest, ToggleMaximizeAsksThePortEachTime) {
  service.attach(&fake);
  EXPECT_EQ(ok("toggleMaximize"), nullptr);
  EXPECT_EQ(ok("toggleMaximize"), nullptr);
  EXPECT_EQ(fake.toggles, 2);
}

TEST_F(WindowServiceTest, BadArgumentsAndAMissingWindowAreClearErrors) {
  // `attached` says whether the window exists when the request comes. The last row shows that a
  // missing id is reported as `eventId`, although `id` is accepted too.
  const struct {
    bool attached;
    const char* operation;
    json args;
    std::string error;
  } cases[] = {
      {false, "innerSize", json::object(), "the window is not ready yet"},
      {false, "toggleMaximize", json::object(), "the window is not ready yet"},
      {false, "webviewSize", json::object(), "the window is not ready yet"},
      {false, "registerAppListener", {{"event", "focus"}, {"handler", "__CHANNEL__:1"}}, "the window is not ready yet"},
      {true, "title", {{"label", "settings"}}, "window `settings` not found: the program has only the window `main`"},
      {true, "toggleMaximize", {{"label", "x"}}, "window `x` not found: the program has only the window `main`"},
      {true, "webviewPosition", {{"label", "x"}}, "webview `x` not found: the program has only the webview `main`"},
      {true, "toggleDevtools", {{"label", "x"}}, "webview `x` not found: the program has only the webview `main`"},
      {true, "title", {{"label", 5}}, "invalid args `label` for command `title`: invalid type: integer `5`, expected a string"},
      {true, "monitorFromPoint", {{"x", 1}}, "command monitorFromPoint missing required key y"},
      {true, "registerAppListener", {{"event", "click"}, {"handler", "__CHANNEL__:1"}},
       "unknown app event `click`: focus, resized, moved, themeChanged and exitRequested exist"},
      {true, "registerAppListener", {{"event", "focus"}}, "command registerAppListener missing required key handler"},
      {true, "removeAppListener", {{"event", "focus"}}, "command removeAppListener missing required key eventId"},
  };
  // Sets the state anew for each row, so the rows do not depend on their order. The first ones
  // detach a service that never had a window, which must do no harm.
  for (const auto& c : cases) {
    if (c.attached)
      service.attach(&fake);
    else
      service.detach();
    EXPECT_EQ(error(c.operation, c.args), c.error) << c.operation << " " << c.args.dump();
  }
  // A refused request must not have touched the window: no toggle for a wrong label, and no
  // watching for an unknown event or a missing handler.
  EXPECT_EQ(fake.toggles, 0);
  EXPECT_EQ(fake.watch_calls, 0);
}

TEST_F(WindowServiceTest, WindowSignalsAreWatchedOnlyFromTheFirstListenerOn) {
  service.attach(&fake);
  ok("innerSize");
  EXPECT_EQ(fake.watch_calls, 0) << "a query must not start watching the window";
  // The answer is the listener's id, counted from 1 over all events and not per event.
  EXPECT_EQ(ok("registerAppListener", {{"event", "focus"}, {"handler", "__CHANNEL__:3"}}), 1);
  EXPECT_EQ(ok("registerAppListener", {{"event", "resized"}, {"handler", "__CHANNEL__:4"}}), 2);
  // The second listener is for another event, yet the sink set up for the first one serves both.
  EXPECT_EQ(fake.watch_calls, 1);
}

TEST_F(WindowServiceTest, EachEventReachesTheListenersOfItsNameUntilTheyAreRemoved) {
  service.attach(&fake);
  ok("registerAppListener", {{"event", "resized"}, {"handler", "__CHANNEL__:3"}});
  // Gets id 2, being the second of four registrations; the resized listeners have 1 and 3, and the
  // one for exitRequested has 4.
  const json focus_id = ok("registerAppListener", {{"event", "focus"}, {"handler", "__CHANNEL__:4"}});
  ok("registerAppListener", {{"event", "resized"}, {"handler", "__CHANNEL__:5"}});
  ok("registerAppListener", {{"event", "exitRequested"}, {"handler", "__CHANNEL__:6"}});

  WindowEvent resized{WindowEvent::Kind::Resized};
  resized.size = {800, 600};
  // Reaches channels 3 and 5, in the order in which their listeners were registered.
  fire(resized);
  WindowEvent focus{WindowEvent::Kind::Focus};
  focus.focused = true;
  fire(focus);
  fire(WindowEvent{WindowEvent::Kind::ExitRequested});
  WindowEvent theme{WindowEvent::Kind::ThemeChanged};
  theme.theme = "light";
  fire(theme);  // nobody listens

  // Removing with the wrong event name, or an id nobody has, changes nothing and succeeds.
  EXPECT_EQ(ok("removeAppListener", {{"event", "resized"}, {"id", focus_id}}), nullptr);
  EXPECT_EQ(ok("removeAppListener", {{"event", "focus"}, {"id", 999}}), nullptr);
  focus.focused = false;
  // Still delivered, as message 1 on channel 4, which proves that the two removals above took
  // nothing away.
  fire(focus);
  // `eventId`, as `unlisten` names it; `id` (above) is the name pages used first.
  EXPECT_EQ(ok("removeAppListener", {{"event", "focus"}, {"eventId", focus_id}}), nullptr);
  // Sent after the real removal, so it must add nothing to the record.
  fire(focus);

  // Shaped as the event operations' messages: {event, id (the listener's), payload}.
  const std::vector<std::string> expected = {
      R"(3#0={"event":"resized","id":1,"payload":{"height":600,"width":800}})",
      R"(5#0={"event":"resized","id":3,"payload":{"height":600,"width":800}})",
      R"(4#0={"event":"focus","id":2,"payload":{"focused":true}})",
      R"(6#0={"event":"exitRequested","id":4,"payload":null})",
      R"(4#1={"event":"focus","id":2,"payload":{"focused":false}})",
      "4 end 2",
  };
  // An entry reads channel#index=message, with each channel counting from 0. "4 end 2" is the
  // close of channel 4 after its two messages, caused by the removal; the other channels stay open
  // and have no such line.
  EXPECT_EQ(page->seen, expected);
}

TEST_F(WindowServiceTest, AReloadedPageKeepsNoListenersAndANewWindowIsWatchedAgain) {
  service.attach(&fake);
  ok("registerAppListener", {{"event", "moved"}, {"handler", "__CHANNEL__:1"}});
  service.page_gone();
  WindowEvent moved{WindowEvent::Kind::Moved};
  moved.position = {-20, 40};
  // The window is still being watched, so the event does reach the service; it finds no listener
  // to pass it on to.
  fire(moved);
  EXPECT_TRUE(page->messages.empty());

  // The page uses channel 1 again, as a reloaded page may. The id is taken from the answer, so the
  // test does not fix whether the numbering starts over.
  const json id = ok("registerAppListener", {{"event", "moved"}, {"handler", "__CHANNEL__:1"}});
  fire(moved);
  ASSERT_EQ(page->messages.size(), 1u);
  EXPECT_EQ(page->messages[0]["message"], (json{{"event", "moved"}, {"id", id}, {"payload", {{"x", -20}, {"y", 40}}}}));

  // A window attached anew (a new shell) has not been watched yet.
  FakeWindow second;
  // Replaces the first window without a detach. What the service remembers about watching belongs
  // to the old window, and if it were kept, the new one would never report its events.
  service.attach(&second);
  ok("registerAppListener", {{"event", "moved"}, {"handler", "__CHANNEL__:2"}});
  EXPECT_EQ(second.watch_calls, 1);
}

}  // namespace
}  // namespace velumo::window
