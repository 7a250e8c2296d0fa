/*
 * Answers a page's questions about the program's single window and web view, and forwards window
 * events to the page's listeners. Calls arrive through the kOperations table; those that need the
 * window get it from window_of, which checks the label and fails until attach has supplied a
 * WindowQueries. Event listeners are kept in the shared State: registering the first one starts
 * the watch on the window, and emit then sends each event to the listeners of that name. detach
 * clears both window and listeners, page_gone only the listeners.
 */
#include "services/window/window_service.h"

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/args.h"
#include "bridge/operation_table.h"

namespace velumo::window {
namespace {

using bridge::Answer;
using bridge::InvokeRequest;
using nlohmann::json;
using platform::WindowEvent;
using State = WindowService::State;

// The one label that exists, for the window and for the web view; check_label refuses others.
constexpr const char* kLabel = "main";

// Read both ways: event_name goes from kind to name, app_event checks a page's name against it. A
// new event needs a row here, a case in payload_of and its name in app_event's error text.
constexpr std::array<std::pair<std::string_view, WindowEvent::Kind>, 5> kEvents = {{
    {"focus", WindowEvent::Kind::Focus},
    {"resized", WindowEvent::Kind::Resized},
    {"moved", WindowEvent::Kind::Moved},
    {"themeChanged", WindowEvent::Kind::ThemeChanged},
    {"exitRequested", WindowEvent::Kind::ExitRequested},
}};

// The view points at a string literal and stays valid. A kind without a row gives an empty name,
// which matches no listener because app_event admits only names from the table.
std::string_view event_name(WindowEvent::Kind kind) {
  for (const auto& [name, k] : kEvents)
    if (k == kind) return name;
  return {};
}

json to_json(platform::Point p) { return {{"x", p.x}, {"y", p.y}}; }
json to_json(platform::Size s) { return {{"width", s.width}, {"height", s.height}}; }
// An absent monitor becomes JSON null rather than an object with empty fields.
json to_json(const std::optional<platform::MonitorInfo>& m) {
  if (!m) return nullptr;
  return {{"name", m->name},
          {"position", to_json(m->position)},
          {"size", to_json(m->size)},
          {"scaleFactor", m->scale_factor},
          {"workArea", {{"position", to_json(m->work_position)}, {"size", to_json(m->work_size)}}}};
}

// The shape depends on the kind: a resize gives {"width", "height"} directly, a focus change wraps
// its value as {"focused": true}, and an exit request has null.
json payload_of(const WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::Focus: return {{"focused", event.focused}};
    case WindowEvent::Kind::Resized: return to_json(event.size);
    case WindowEvent::Kind::Moved: return to_json(event.position);
    case WindowEvent::Kind::ThemeChanged: return {{"theme", event.theme}};
    case WindowEvent::Kind::ExitRequested: return nullptr;
  }
  return nullptr;
}

// A `label` argument, where the page sends one, names the one window (or web view).
Result<void> check_label(const InvokeRequest& call, std::string_view what) {
  // The label may be left out, which means the one window.
  VELUMO_TRY(label, bridge::optional_string(call, "label"));
  if (label && *label != kLabel)
    return fail(std::string(what) + " `" + *label + "` not found: the program has only the " + std::string(what) +
                " `main`");
  return {};
}

// The attached queries, after the label check.
Result<platform::WindowQueries*> window_of(State& state, const InvokeRequest& call, std::string_view what = "window") {
  // The label is checked first, so a wrong one is reported as not found even before a window is
  // attached. The pointer returned is not owned and ends with detach, so use it within the call
  // and do not store it.
  VELUMO_TRY_VOID(check_label(call, what));
  if (!state.queries) return fail("the window is not ready yet");
  return state.queries;
}

// One operation per query: F reads the answer off the port.
template <json (*F)(platform::WindowQueries&)>
Answer query(State& state, InvokeRequest& call) {
  // F is a template argument, so each query becomes a plain function of its own with the signature
  // the table needs.
  VELUMO_TRY(queries, window_of(state, call));
  return F(*queries);
}
template <json (*F)(platform::WindowQueries&)>
Answer webview_query(State& state, InvokeRequest& call) {
  // Differs from query only in the word for the error text: a wrong label reads "webview `x` not
  // found".
  VELUMO_TRY(queries, window_of(state, call, "webview"));
  return F(*queries);
}

// Turns one member of WindowFlags into a query function, so the yes/no operations need no function
// each. It fetches the whole set of flags and reads one.
template <bool platform::WindowFlags::*Flag>
json flag(platform::WindowQueries& q) {
  return q.flags().*Flag;
}

// Uses neither state nor arguments, so it answers ["main"] before a window is attached too.
Answer get_all_windows(State&, InvokeRequest&) { return json::array({kLabel}); }

Answer get_all_webviews(State&, InvokeRequest&) {
  return json::array({{{"label", kLabel}, {"windowLabel", kLabel}}});
}

// Answers null, not the new state; a page that needs it asks isMaximized.
Answer toggle_maximize(State& state, InvokeRequest& call) {
  VELUMO_TRY(queries, window_of(state, call));
  queries->toggle_maximize();
  return nullptr;
}

// Developer tools stay off in every build; the call is accepted and does nothing.
Answer toggle_devtools(State&, InvokeRequest& call) {
  // A wrong label is still an error, but no attached window is needed.
  VELUMO_TRY_VOID(check_label(call, "webview"));
  return nullptr;
}

Answer monitor_from_point(State& state, InvokeRequest& call) {
  // The window is looked up before the coordinates are read, so a call made too early reports
  // that, whatever its arguments.
  VELUMO_TRY(queries, window_of(state, call));
  VELUMO_TRY(x, bridge::required_i32(call, "x"));
  VELUMO_TRY(y, bridge::required_i32(call, "y"));
  return to_json(queries->monitor_at({x, y}));
}

// Returns the name itself, which listeners store and emit compares. Registering and removing both
// come through here, so an unknown name fails the same way in either.
Result<std::string> app_event(const InvokeRequest& call) {
  VELUMO_TRY(event, bridge::required_string(call, "event"));
  for (const auto& [name, kind] : kEvents)
    if (name == event) return event;
  return fail("unknown app event `" + event + "`: focus, resized, moved, themeChanged and exitRequested exist");
}

Answer register_app_listener(State& state, InvokeRequest& call) {
  VELUMO_TRY(event, app_event(call));
  VELUMO_TRY(channel, bridge::required_channel(call, "handler"));
  // Everything that can be refused is checked by now, so a refused call leaves no listener and
  // starts no watch. The channel below needs call.channels.
  if (!state.queries || !call.channels) return fail("the window is not ready yet");
  // The toolkit's signals are connected on the first listener only: a page that listens to
  // nothing costs nothing.
  if (!state.watching) {
    // Makes later registrations skip the watch: it is started at most once per attachment. It also
    // stays on when the last listener is removed.
    state.watching = true;
    // The state outlives the attachment (the service lives as long as the program).
    state.queries->watch([&state](const WindowEvent& e) { state.emit(e); });
  }
  // Neither page_gone nor detach resets the counter, so an id left over from an earlier page does
  // not hit a newer listener.
  const std::uint32_t id = state.next_id++;
  state.listeners.emplace(id, WindowService::Listener{event, std::make_shared<bridge::Channel>(call.channels, channel)});
  return id;
}

// The listener's id under the event operations' name, `eventId` (as `unlisten` takes it);
// `id`, the name this operation took first, still works for pages written against it.
Result<std::uint32_t> listener_id(const InvokeRequest& call) {
  VELUMO_TRY(old_name, bridge::arg_value(call, "id"));
  VELUMO_TRY(new_name, bridge::arg_value(call, "eventId"));
  // "id" is used only when it comes alone. With both, or with neither, "eventId" is read, so the
  // error for a missing argument names the current one.
  return bridge::required_u32(call, old_name && !new_name ? "id" : "eventId");
}

Answer remove_app_listener(State& state, InvokeRequest& call) {
  VELUMO_TRY(event, app_event(call));
  VELUMO_TRY(id, listener_id(call));
  auto found = state.listeners.find(id);
  // Id and event must both match: an id registered for "moved" is not removed by a call for
  // "focus". An unknown id also answers null, so removing twice is no error.
  if (found != state.listeners.end() && found->second.event == event) state.listeners.erase(found);
  return nullptr;
}

// These adapters share one signature so that each can be the template argument of kQuery or
// webview_query.
json scale_factor(platform::WindowQueries& q) { return q.scale_factor(); }
json inner_position(platform::WindowQueries& q) { return to_json(q.inner_position()); }
json outer_position(platform::WindowQueries& q) { return to_json(q.outer_position()); }
json inner_size(platform::WindowQueries& q) { return to_json(q.inner_size()); }
json outer_size(platform::WindowQueries& q) { return to_json(q.outer_size()); }
json title(platform::WindowQueries& q) { return q.title(); }
json theme(platform::WindowQueries& q) { return q.theme(); }
json current_monitor(platform::WindowQueries& q) { return to_json(q.current_monitor()); }
json primary_monitor(platform::WindowQueries& q) { return to_json(q.primary_monitor()); }
json available_monitors(platform::WindowQueries& q) {
  // Starts as an array so that an empty monitor list answers [] and not null. Each monitor is
  // wrapped in an optional to reuse the to_json above.
  json list = json::array();
  for (const auto& m : q.monitors()) list.push_back(to_json(std::optional(m)));
  return list;
}
json cursor_position(platform::WindowQueries& q) { return to_json(q.cursor_position()); }
json webview_position(platform::WindowQueries& q) { return to_json(q.webview_position()); }
json webview_size(platform::WindowQueries& q) { return to_json(q.webview_size()); }

using platform::WindowFlags;
// Shorthand for table rows whose handler is a window query; the web view rows name webview_query
// themselves to get the other error text.
template <json (*F)(platform::WindowQueries&)>
constexpr auto kQuery = bridge::here<State, query<F>>;
template <bool WindowFlags::*Flag>
constexpr auto kFlag = bridge::here<State, query<flag<Flag>>>;

using bridge::Access;
// The name in each row is what the page calls. Operations that take arguments, change something or
// do not read the port have handlers of their own instead of kQuery or kFlag.
constexpr bridge::Operation<State> kOperations[] = {
    {"getAllWindows", Access::App, bridge::here<State, get_all_windows>},
    {"scaleFactor", Access::App, kQuery<scale_factor>},
    {"innerPosition", Access::App, kQuery<inner_position>},
    {"outerPosition", Access::App, kQuery<outer_position>},
    {"innerSize", Access::App, kQuery<inner_size>},
    {"outerSize", Access::App, kQuery<outer_size>},
    {"isFullscreen", Access::App, kFlag<&WindowFlags::fullscreen>},
    {"isMinimized", Access::App, kFlag<&WindowFlags::minimized>},
    {"isMaximized", Access::App, kFlag<&WindowFlags::maximized>},
    {"isFocused", Access::App, kFlag<&WindowFlags::focused>},
    {"isDecorated", Access::App, kFlag<&WindowFlags::decorated>},
    {"isResizable", Access::App, kFlag<&WindowFlags::resizable>},
    {"isMaximizable", Access::App, kFlag<&WindowFlags::maximizable>},
    {"isMinimizable", Access::App, kFlag<&WindowFlags::minimizable>},
    {"isClosable", Access::App, kFlag<&WindowFlags::closable>},
    {"isVisible", Access::App, kFlag<&WindowFlags::visible>},
    {"isEnabled", Access::App, kFlag<&WindowFlags::enabled>},
    {"isAlwaysOnTop", Access::App, kFlag<&WindowFlags::always_on_top>},
    {"title", Access::App, kQuery<title>},
    {"theme", Access::App, kQuery<theme>},
    {"currentMonitor", Access::App, kQuery<current_monitor>},
    {"primaryMonitor", Access::App, kQuery<primary_monitor>},
    {"availableMonitors", Access::App, kQuery<available_monitors>},
    {"monitorFromPoint", Access::App, bridge::here<State, monitor_from_point>},
    {"cursorPosition", Access::App, kQuery<cursor_position>},
    {"toggleMaximize", Access::App, bridge::here<State, toggle_maximize>},
    {"getAllWebviews", Access::App, bridge::here<State, get_all_webviews>},
    {"webviewPosition", Access::App, bridge::here<State, webview_query<webview_position>>},
    {"webviewSize", Access::App, bridge::here<State, webview_query<webview_size>>},
    {"toggleDevtools", Access::App, bridge::here<State, toggle_devtools>},
    {"registerAppListener", Access::App, bridge::here<State, register_app_listener>},
    {"removeAppListener", Access::App, bridge::here<State, remove_app_listener>},
};

}  // namespace

void WindowService::State::emit(const WindowEvent& event) {
  const std::string_view name = event_name(event.kind);
  // Built once and sent to each listener; only the id differs between messages.
  const json payload = payload_of(event);
  // A copy: a listener's page code cannot reach back in here (messages are posted), but the
  // list must not change under the loop all the same.
  // Each message is shaped as the event operations' are: {event, id, payload}, `id` the
  // listener's.
  std::vector<std::pair<std::uint32_t, std::shared_ptr<bridge::Channel>>> targets;
  // The copied shared_ptr keeps a channel alive until its message is sent, even if its listener is
  // erased meanwhile.
  for (const auto& [id, listener] : listeners)
    if (listener.event == name) targets.emplace_back(id, listener.channel);
  for (const auto& [id, channel] : targets) channel->send({{"event", name}, {"id", id}, {"payload", payload}});
}

WindowService::WindowService() : state_(std::make_shared<State>()) {}

// The handlers are given the shared state, not the service, so they do not depend on this object's
// address.
bridge::OperationRows WindowService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

// Keeps a plain pointer, so `queries` must stay valid until detach. Clearing `watching` makes the
// next registration start a watch on this window.
void WindowService::attach(platform::WindowQueries* queries) {
  state_->queries = queries;
  state_->watching = false;
}

// Call it before the WindowQueries object goes away. From then on, operations that need the window
// fail with "the window is not ready yet" until the next attach.
void WindowService::detach() {
  state_->queries = nullptr;
  state_->watching = false;
  state_->listeners.clear();
}

// The window stays attached and `watching` stays set, so the next page's listeners use the watch
// already running.
void WindowService::page_gone() { state_->listeners.clear(); }

}  // namespace velumo::window
