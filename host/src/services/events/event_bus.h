#pragma once
// Named events between the page and the host. The page listens with a Channel of its
// own; every emit of that event, from the page or from native code, sends the listener's
// channel one message {event, id, payload} (id: the listener's id). Thread-safe: emits
// from any thread are delivered in the order they took the bus's lock, and each
// listener's channel keeps that order (its messages carry consecutive indexes). An emit
// reaches the listeners registered when it is made; a listener added later does not see
// it. Listeners belong to the page load that made them: page_gone() drops them all (their
// channels are already silenced by the page generation, bridge/page_channels.h).
//
// Fan-out is bounded: every message of an emit waits in the main thread's queue and is then
// handed to the page whole, so one emit of 1 MiB to 1 000 listeners held the main thread for
// seconds and a GiB of memory. An event takes at most kMaxListenersPerEvent listeners, and
// one emit may send the page at most kMaxEmitBytes of payload text over all the listeners it
// reaches (the payload is serialised once to measure it). Errors:
//   "event `E` has 256 listeners already: at most 256 listeners an event"
//   "emit of `E` would send the page N bytes (L listeners × P bytes of payload): at most
//    16777216 bytes an emit"   (nothing of a refused emit is sent)
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/channel.h"
#include "core/result.h"

namespace velumo::events {

// The one window and its one web view are both labelled "main".
inline constexpr std::string_view kMainLabel = "main";

inline constexpr std::size_t kMaxListenersPerEvent = 256;
inline constexpr std::size_t kMaxEmitBytes = std::size_t{16} << 20;

// Event names: non-empty; ASCII letters, digits, '-', '/', ':' and '_' only.
[[nodiscard]] bool valid_event_name(std::string_view name);
// "no window or web view is labelled `<label>`" for a label other than kMainLabel.
[[nodiscard]] Result<void> known_target(std::string_view label);

class EventBus {
 public:
  // Adds a listener of `event` whose messages go to channel `channel` through `sink`;
  // `target` (a label already checked with known_target) limits it to emit_to calls for
  // that target (plain emits reach every listener). Answers the listener's id, unique for
  // the life of the program; refused when `event` has kMaxListenersPerEvent already. Any
  // thread.
  Result<std::uint32_t> listen(std::string event, std::optional<std::string> target, std::shared_ptr<bridge::ChannelSink> sink,
                       std::uint32_t channel);
  // Removes listener `id` of `event`; an unknown id (or one of another event) changes nothing.
  // Its channel gets its end mark. Any thread.
  void unlisten(std::string_view event, std::uint32_t id);
  // Sends `payload` to every listener of `event`, or to none when that would pass
  // kMaxEmitBytes. Any thread.
  Result<void> emit(std::string_view event, const nlohmann::json& payload);
  // Sends `payload` to the listeners of `event` that target `target` or nothing. Fails with
  // known_target's text for an unknown target, or with the bound's, delivering nothing. Any
  // thread.
  Result<void> emit_to(std::string_view target, std::string_view event, const nlohmann::json& payload);
  // The page went away (reload, navigation, exit): every listener is dropped. Any thread.
  void page_gone();

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::optional<std::string> target;
    std::unique_ptr<bridge::Channel> channel;
  };
  Result<void> send(std::string_view event, const std::optional<std::string_view>& target,
                    const nlohmann::json& payload);

  std::mutex lock_;
  std::uint32_t last_id_ = 0;
  std::vector<Listener> listeners_;  // in registration order
};

}  // namespace velumo::events
