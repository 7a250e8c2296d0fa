/*
 * Connects the page's event operations to one EventBus and gives native code its own emit on that
 * bus. Each handler reads its arguments first and then makes a single bus call, so an argument
 * error leaves the listeners untouched. The operation rows are built from the same shared state
 * that emit and page_gone use, which is how native events reach listeners the page registered.
 */
#include "services/events/events_service.h"

#include "bridge/args.h"
#include "bridge/operation_table.h"

namespace velumo::events {
namespace {

using bridge::Answer;
using bridge::InvokeRequest;
using State = EventsService::State;

Result<std::string> event_name(const InvokeRequest& call) {
  VELUMO_TRY(name, bridge::required_string(call, "event"));
  if (!valid_event_name(name))
    return fail(bridge::invalid_args("event", call.operation,
                                     "event names must be non-empty and contain only alphanumeric characters, "
                                     "`-`, `/`, `:` and `_`"));
  return name;
}

// Any JSON value; missing is null. Its size is bounded by the bridge's limits on a call.
Result<nlohmann::json> payload(const InvokeRequest& call) {
  VELUMO_TRY(value, bridge::arg_value(call, "payload"));
  return value ? std::move(*value) : nlohmann::json(nullptr);
}

Answer listen(State& state, InvokeRequest& call) {
  VELUMO_TRY(event, event_name(call));
  VELUMO_TRY(channel, bridge::required_channel(call, "handler"));
  VELUMO_TRY(target, bridge::optional_string(call, "target"));
  // The bus stores a target without checking it. A listener with an unknown label would still get
  // plain emits but could never be reached by emit_to, which refuses such labels.
  if (target) VELUMO_TRY_VOID(known_target(*target));
  // This pointer becomes the sink of the listener's channel, so a call without one is refused
  // before anything is registered.
  if (!call.channels) return fail("the page has no channels");
  // Both strings are moved into the bus and must not be used after this line. The id answered is
  // what the page later passes as `eventId`.
  VELUMO_TRY(id, state.bus.listen(std::move(event), std::move(target), call.channels, channel));
  return nlohmann::json(id);
}

Answer unlisten(State& state, InvokeRequest& call) {
  VELUMO_TRY(event, event_name(call));
  VELUMO_TRY(id, bridge::required_u32(call, "eventId"));
  state.bus.unlisten(event, id);
  return nullptr;
}

Answer emit(State& state, InvokeRequest& call) {
  VELUMO_TRY(event, event_name(call));
  VELUMO_TRY(value, payload(call));
  VELUMO_TRY_VOID(state.bus.emit(event, value));
  return nullptr;
}

Answer emit_to(State& state, InvokeRequest& call) {
  VELUMO_TRY(target, bridge::required_string(call, "target"));
  VELUMO_TRY(event, event_name(call));
  VELUMO_TRY(value, payload(call));
  // The label is checked inside the bus, after the name and payload were read, so a call with both
  // a bad event name and an unknown target reports the name.
  VELUMO_TRY_VOID(state.bus.emit_to(target, event, value));
  return nullptr;
}

using bridge::Access;
constexpr bridge::Operation<State> kOperations[] = {
    {"listen", Access::App, bridge::here<State, listen>},
    {"unlisten", Access::App, bridge::here<State, unlisten>},
    {"emit", Access::App, bridge::here<State, emit>},
    {"emitTo", Access::App, bridge::here<State, emit_to>},
};

}  // namespace

EventsService::EventsService() : state_(std::make_shared<State>()) {}

bridge::OperationRows EventsService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

// Failures are dropped without a sign: a bad name by the check, a refusal by the bus through the
// void cast. A caller cannot tell whether the event was sent.
void EventsService::emit(std::string_view event, const nlohmann::json& payload) {
  // The program's own payloads (a menu item's id, a tray click) are far below the bound.
  if (valid_event_name(event)) (void)state_->bus.emit(event, payload);
}

void EventsService::page_gone() { state_->bus.page_gone(); }

}  // namespace velumo::events
