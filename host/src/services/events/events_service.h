#pragma once
// The event operations of the bridge (all answered on the main thread) and the native
// side's emit. Listeners and delivery: event_bus.h.
//
//   listen   {event: name, handler: channel, target?: label} → listener id (u32)
//            `handler` is a Channel of window.__VELUMO__ ("__CHANNEL__:<id>"); each event
//            reaches it as {event, id, payload}.
//   unlisten {event: name, eventId: u32} → null; an unknown id succeeds.
//   emit     {event: name, payload?: JSON} → null; to every listener of `event`.
//   emitTo   {target: label, event: name, payload?: JSON} → null; to the listeners of
//            `event` that target `target` or nothing.
// A missing payload is delivered as null. Labels: "main" (the window and its web view).
// Errors besides the bridge's argument texts (bridge/args.h):
//   "invalid args `event` for command `X`: event names must be non-empty and contain only
//    alphanumeric characters, `-`, `/`, `:` and `_`"
//   "no window or web view is labelled `<label>`"   (emitTo's target, listen's target)
//   "invalid args `handler` for command `listen`: invalid value: string \"x\", expected a
//    channel reference" (required_channel)
//   the fan-out bounds' texts (event_bus.h): "event `E` has 256 listeners already: …" (listen),
//   "emit of `E` would send the page N bytes (…): at most 16777216 bytes an emit" (emit, emitTo)
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "services/events/event_bus.h"

namespace velumo::events {

class EventsService {
 public:
  EventsService();

  // Operation name → handler (bridge/operation_table.h); the handlers may outlive the service.
  [[nodiscard]] bridge::OperationRows handlers();

  // Native code's emit: `payload` to every listener of `event` (a name valid_event_name
  // accepts; any other reaches nobody; an emit past the fan-out bound reaches nobody). Any
  // thread.
  void emit(std::string_view event, const nlohmann::json& payload);
  // The page went away: its listeners are dropped. Main thread.
  void page_gone();

  struct State {
    EventBus bus;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::events
