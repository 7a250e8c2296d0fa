#include "services/events/event_bus.h"

#include <algorithm>

namespace velumo::events {

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

Result<void> known_target(std::string_view label) {
  if (label == kMainLabel) return {};
  return fail("no window or web view is labelled `" + std::string(label) + "`");
}

Result<std::uint32_t> EventBus::listen(std::string event, std::optional<std::string> target,
                                       std::shared_ptr<bridge::ChannelSink> sink, std::uint32_t channel) {
  std::lock_guard guard(lock_);
  if (std::ranges::count(listeners_, event, &Listener::event) >= static_cast<std::ptrdiff_t>(kMaxListenersPerEvent))
    return fail("event `" + event + "` has " + std::to_string(kMaxListenersPerEvent) +
                " listeners already: at most " + std::to_string(kMaxListenersPerEvent) + " listeners an event");
  // Ids are never reused: a page unlistening a stale id must not remove a newer listener.
  // 2^32 listens would take far longer than any session.
  const std::uint32_t id = ++last_id_;
  listeners_.push_back({id, std::move(event), std::move(target), std::make_unique<bridge::Channel>(std::move(sink), channel)});
  return id;
}

void EventBus::unlisten(std::string_view event, std::uint32_t id) {
  std::unique_ptr<bridge::Channel> gone;
  std::lock_guard guard(lock_);
  auto it = std::ranges::find_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
  if (it == listeners_.end()) return;
  gone = std::move(it->channel);
  listeners_.erase(it);
  gone.reset();  // the end mark, under the lock: after every message already sent
}

Result<void> EventBus::send(std::string_view event, const std::optional<std::string_view>& target,
                            const nlohmann::json& payload) {
  auto reached = [&](const Listener& l) {
    return l.event == event && !(target && l.target && *l.target != *target);
  };
  // The messages are handed on under the lock: the sink only queues them for the main
  // thread, and holding the lock keeps concurrent emits in one order for every listener.
  std::lock_guard guard(lock_);
  const auto listeners = static_cast<std::size_t>(std::ranges::count_if(listeners_, reached));
  if (listeners == 0) return {};
  const std::size_t payload_bytes = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
  if (payload_bytes > kMaxEmitBytes / listeners)
    return fail("emit of `" + std::string(event) + "` would send the page " + std::to_string(listeners * payload_bytes) +
                " bytes (" + std::to_string(listeners) + " listeners × " + std::to_string(payload_bytes) +
                " bytes of payload): at most " + std::to_string(kMaxEmitBytes) + " bytes an emit");
  for (Listener& l : listeners_)
    if (reached(l)) l.channel->send({{"event", l.event}, {"id", l.id}, {"payload", payload}});
  return {};
}

Result<void> EventBus::emit(std::string_view event, const nlohmann::json& payload) {
  return send(event, std::nullopt, payload);
}

Result<void> EventBus::emit_to(std::string_view target, std::string_view event, const nlohmann::json& payload) {
  VELUMO_TRY_VOID(known_target(target));
  return send(event, target, payload);
}

void EventBus::page_gone() {
  std::vector<Listener> gone;
  std::lock_guard guard(lock_);
  gone.swap(listeners_);
}

}  // namespace velumo::events
