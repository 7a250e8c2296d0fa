/*
 * Creates, changes and removes tray icons for the page. The page's resource table owns each icon
 * under a number (rid), while by_id holds weak references, so an icon released by another route
 * counts as gone without the map being told. Creation checks its input, shows the icon and only
 * then registers it; the setters find an icon by rid, edit its stored state and show that state
 * again. The shared map and counter are used without a lock, so calls must not overlap.
 */
#include "services/tray/tray_service.h"

#include "bridge/args.h"
#include "bridge/operation_table.h"
#include "services/menus/menu_args.h"  // icon and menu arguments, read as the menu items read them
#include "model/menu_budget.h"

namespace velumo::tray {
namespace {

using bridge::Answer;
using bridge::InvokeRequest;
using State = TrayService::State;

Result<std::shared_ptr<bridge::ResourceTable>> table_of(const InvokeRequest& call) {
  if (!call.resources) return fail("the page has no resource table");
  return call.resources;
}

Result<std::shared_ptr<TrayResource>> tray_of(const InvokeRequest& call) {
  VELUMO_TRY(rid, bridge::required_u32(call, "rid"));
  VELUMO_TRY(table, table_of(call));
  return table->get<TrayResource>(rid);
}

// An entry alone does not mean a live icon: once its weak pointer has expired, the id is free to
// be used again.
bool in_use(const State& state, std::string_view id) {
  auto found = state.by_id.find(id);
  return found != state.by_id.end() && !found->second.expired();
}

Answer tray_new(State& state, InvokeRequest& call) {
  VELUMO_TRY(id, bridge::optional_string(call, "id"));
  VELUMO_TRY(icon, menus::optional_icon(call, "icon"));
  VELUMO_TRY(tooltip, bridge::optional_string(call, "tooltip"));
  VELUMO_TRY(title, bridge::optional_string(call, "title"));
  VELUMO_TRY(menu, menus::optional_menu(call, "menu"));
  VELUMO_TRY(visible, bridge::optional_bool(call, "visible"));
  if (menu) VELUMO_TRY_VOID(menus::check_view_budget(*menu, menus::item_name(*menu)));
  // The table is fetched before anything is shown, so a page without one fails with no icon on the
  // desktop.
  VELUMO_TRY(table, table_of(call));
  if (id && in_use(state, *id)) return fail("a tray icon with the id `" + *id + "` already exists");
  // Ids of icons gone since (closeResource, a removed page) are dropped here, so the map
  // holds the live icons only.
  std::erase_if(state.by_id, [](const auto& entry) { return entry.second.expired(); });
  // Without the clean-out above, closed icons would go on counting towards the limit.
  if (state.by_id.size() >= kMaxTrayIcons)
    return fail("at most " + std::to_string(kMaxTrayIcons) + " tray icons can be shown at once");
  while (!id || in_use(state, *id)) id = "tray-" + std::to_string(state.next_default_id++);

  // From here id holds a value. The loop above skips default names already in use: with tray-1
  // live and the counter at 1, it settles on tray-2 and leaves the counter at 3.
  auto tray = std::make_shared<TrayResource>();
  tray->state = platform::TrayIconState{*id, std::move(icon), tooltip.value_or(""), title.value_or(""),
                                        visible.value_or(true), std::move(menu)};
  // Captures copies of emit and the id, not the resource: a shared pointer to the tray could keep
  // the icon alive through its own `shown`.
  auto on_click = [emit = state.emit, id = *id](platform::TrayClick click) {
    const char* action = click.kind == platform::TrayClick::Kind::primary ? "activate" : "secondaryActivate";
    if (emit) emit("tray", nlohmann::json{{"id", id}, {"action", action}, {"x", click.x}, {"y", click.y}});
  };
  // A refusal ends the call with nothing in the table or the map. A default name used up by then
  // is not handed out again.
  VELUMO_TRY(shown, state.tray->add(tray->state, std::move(on_click)));
  tray->shown = std::move(shown);
  // The table's reference is what keeps the icon once this function returns. The rid and table
  // noted on the tray let take_out get from an icon found by id back to its entry.
  tray->rid = table->add(tray);
  tray->table = table;
  state.by_id[*id] = tray;
  return nlohmann::json(tray->rid);
}

Answer tray_get_by_id(State& state, InvokeRequest& call) {
  VELUMO_TRY(id, bridge::required_string(call, "id"));
  auto found = state.by_id.find(id);
  // An unknown id and an icon already released both answer null, not an error.
  if (found == state.by_id.end()) return nullptr;
  auto tray = found->second.lock();
  if (!tray) return nullptr;
  return nlohmann::json(tray->rid);
}

// Takes the icon out of its table; the icon leaves the desktop when `released` goes.
void take_out(const TrayResource& tray) {
  auto table = tray.table.lock();
  // With its table gone there is no entry left to take the icon from.
  if (!table) return;
  auto released = table->take(tray.rid);
}

Answer tray_remove_by_id(State& state, InvokeRequest& call) {
  VELUMO_TRY(id, bridge::required_string(call, "id"));
  auto found = state.by_id.find(id);
  if (found == state.by_id.end()) return nullptr;
  auto tray = found->second.lock();
  // The reference is locked before the erase, which invalidates `found`. Erasing first frees the
  // id even when the table is gone.
  state.by_id.erase(found);
  if (tray) take_out(*tray);
  return nullptr;
}

// The setters: read the new value, change the state, show it.
template <class Change>
Answer change(InvokeRequest& call, Change&& apply) {
  VELUMO_TRY(tray, tray_of(call));
  // `apply` must leave the state untouched when it fails: the error returns before the update, and
  // a half-made change would show up with the next successful setter.
  VELUMO_TRY_VOID(apply(tray->state));
  tray->shown->update(tray->state);
  return nullptr;
}

Answer set_icon(State&, InvokeRequest& call) {
  return change(call, [&call](platform::TrayIconState& state) -> Result<void> {
    // A call without an icon clears the present one.
    VELUMO_TRY(icon, menus::optional_icon(call, "icon"));
    state.icon = std::move(icon);
    return {};
  });
}

Answer set_menu(State&, InvokeRequest& call) {
  return change(call, [&call](platform::TrayIconState& state) -> Result<void> {
    VELUMO_TRY(menu, menus::optional_menu(call, "menu"));
    // Checked before the assignment, so a menu over the budget leaves the old one in place.
    if (menu) VELUMO_TRY_VOID(menus::check_view_budget(*menu, menus::item_name(*menu)));
    state.menu = std::move(menu);
    return {};
  });
}

// Tooltip and title share this body, and `field` picks the member to write. A missing key stores
// an empty text, which clears the old one.
Answer set_text(InvokeRequest& call, std::string_view key, std::string platform::TrayIconState::*field) {
  return change(call, [&call, key, field](platform::TrayIconState& state) -> Result<void> {
    VELUMO_TRY(text, bridge::optional_string(call, key));
    state.*field = text.value_or("");
    return {};
  });
}

Answer set_tooltip(State&, InvokeRequest& call) { return set_text(call, "tooltip", &platform::TrayIconState::tooltip); }
Answer set_title(State&, InvokeRequest& call) { return set_text(call, "title", &platform::TrayIconState::title); }

Answer set_visible(State&, InvokeRequest& call) {
  return change(call, [&call](platform::TrayIconState& state) -> Result<void> {
    VELUMO_TRY(visible, bridge::optional_bool(call, "visible"));
    // Required here, whereas trayNew takes a missing value as true.
    if (!visible) return fail("command " + call.operation + " missing required key visible");
    state.visible = *visible;
    return {};
  });
}

using bridge::Access;
constexpr bridge::Operation<State> kOperations[] = {
    {"trayNew", Access::App, bridge::here<State, tray_new>},
    {"trayGetById", Access::App, bridge::here<State, tray_get_by_id>},
    {"trayRemoveById", Access::App, bridge::here<State, tray_remove_by_id>},
    {"traySetIcon", Access::App, bridge::here<State, set_icon>},
    {"traySetMenu", Access::App, bridge::here<State, set_menu>},
    {"traySetTooltip", Access::App, bridge::here<State, set_tooltip>},
    {"traySetTitle", Access::App, bridge::here<State, set_title>},
    {"traySetVisible", Access::App, bridge::here<State, set_visible>},
};

}  // namespace

TrayService::TrayService(std::shared_ptr<platform::SystemTray> tray, Emit emit)
    : state_(std::make_shared<State>(State{std::move(tray), std::move(emit), {}, 1})) {}

bridge::OperationRows TrayService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

void TrayService::page_gone() {
  // The map is moved out so that the loop walks a private copy while icons are being released.
  auto trays = std::move(state_->by_id);
  // A moved-from map is only promised to be valid, not empty, hence the clear. The counter is not
  // reset, so default names carry on from where they were.
  state_->by_id.clear();
  for (auto& [id, weak] : trays)
    if (auto tray = weak.lock()) take_out(*tray);
}

}  // namespace velumo::tray
