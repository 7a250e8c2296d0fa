#include "bridge/script_message.h"

#include <string>

#include "core/percent.h"
#include "core/result.h"

namespace velumo::bridge {
namespace {

using E = nlohmann::json::parse_event_t;

// Longer keys and operation names are never right; they are not copied.
constexpr std::size_t kMaxNameBytes = 1024;

}  // namespace

std::optional<BridgeCall> script_message_call(std::string_view text) {
  bool object = false;
  std::string member;  // the top-level member being read
  std::optional<std::string> key;
  std::optional<std::string> operation;
  // Every member is dropped from the result; the key and operation texts are taken as
  // they pass. Dropped containers are not built, only scanned.
  auto seen = parse_bounded_json(text, kMaxJsonDepth + 1, [&](int depth, E event, nlohmann::json& parsed) {
    if (depth == 0) {
      if (event == E::object_start) object = true;
      return true;
    }
    if (depth == 1 && event == E::key) {
      member = parsed.get<std::string>();
    } else if (depth == 1 && event != E::object_end && event != E::array_end &&
               (member == "key" || member == "operation")) {
      // A repeated member counts as the JSON value would keep it: the last one.
      auto& slot = member == "key" ? key : operation;
      slot.reset();
      if (event == E::value && parsed.is_string() && parsed.get_ref<const std::string&>().size() <= kMaxNameBytes)
        slot = parsed.get<std::string>();
    }
    return false;
  });
  if (!seen && seen.error() == JsonFault::NotJson) return std::nullopt;
  if (!object || !operation) return std::nullopt;

  BridgeCall call;
  call.transport = Transport::ScriptMessage;
  call.operation = std::move(*operation);
  if (key) call.key = std::move(*key);
  call.body.assign(text.begin(), text.end());
  return call;
}

std::expected<nlohmann::json, JsonError> script_message_args(std::string_view body) {
  bool args_member = false;
  VELUMO_TRY(message, parse_bounded_json(body, kMaxJsonDepth + 1, [&](int depth, E event, nlohmann::json& parsed) {
    if (depth != 1) return true;
    if (event == E::key) args_member = parsed.get_ref<const std::string&>() == "args";
    // The other members (key, operation) are dropped; their containers are not built.
    return args_member || event == E::value || event == E::object_end || event == E::array_end;
  }));
  if (!message.is_object()) return std::unexpected(JsonError{JsonFault::NotJson, ""});
  auto args = message.find("args");
  if (args == message.end()) return nlohmann::json::object();
  return std::move(*args);
}

std::optional<std::string> script_message_reply(const BridgeOutcome& outcome) {
  if (outcome.kind == BridgeOutcome::Kind::Drop) return std::nullopt;
  const bool ok = outcome.kind == BridgeOutcome::Kind::Ok;
  return std::string(ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":") + page_json(outcome) + "}";
}

}  // namespace velumo::bridge
