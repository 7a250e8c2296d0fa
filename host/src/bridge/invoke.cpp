/*
 * Carries a handler's answer to the transport's sink. Copies of a Responder share one State, so
 * the first resolve or reject on any copy delivers and the rest return silently.
 */
#include "bridge/invoke.h"

#include <atomic>

namespace velumo::bridge {

struct Responder::State {
  Sink sink;
  std::atomic<bool> answered{false};
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

std::string page_json(const BridgeOutcome& outcome) {
  switch (outcome.kind) {
    case BridgeOutcome::Kind::Ok:
      return outcome.text;
    case BridgeOutcome::Kind::Error:
      return nlohmann::json(outcome.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case BridgeOutcome::Kind::Drop:
      break;
  }
  return {};
}

void Responder::resolve(const nlohmann::json& value) const {
  // exchange returns the old flag, so of two racing threads only one sees false and goes on.
  if (!state_ || state_->answered.exchange(true)) return;
  // Without the replace handler, dump would throw on invalid UTF-8 after the flag is already set.
  state_->sink(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Responder::resolve_text(std::string json_text) const {
  if (!state_ || state_->answered.exchange(true)) return;
  state_->sink(true, std::move(json_text));
}

void Responder::reject(std::string message) const {
  if (!state_ || state_->answered.exchange(true)) return;
  state_->sink(false, std::move(message));
}

}  // namespace velumo::bridge
