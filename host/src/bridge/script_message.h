#pragma once
// The script-message transport of ordinary bridge calls: the page posts one JSON text
// {"key", "operation", "args"}. The shell hands it over before anyone knows whether the
// key is right, so reading it does only what any script in the page may make the host
// do: one pass with the parser's own stack, stopped at the nesting limit, that keeps the
// key and the operation and nothing of the arguments. The arguments are parsed by the
// dispatcher, after the key check. Pure; any thread.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/bounded_json.h"
#include "bridge/dispatcher.h"

namespace velumo::bridge {

// The call a message makes: transport ScriptMessage, the operation exactly as the message
// names it (no URL lies in between), the key when the message's key is a text, and the
// message itself as the body. nullopt when the text is no call: not a JSON object, no
// operation text, or nested past the limit before its key and operation were read. (A
// call nested too deep after them is still made, so that a caller with the right key
// hears why it failed.)
[[nodiscard]] std::optional<BridgeCall> script_message_call(std::string_view text);

// The arguments of a message body: its "args" member, an empty object when there is none.
// Nesting is limited as for any JSON body, counted from the arguments.
[[nodiscard]] std::expected<nlohmann::json, JsonError> script_message_args(std::string_view body);

// The reply text the page reads for an outcome: {"ok":true,"value":<result>} or
// {"ok":false,"error":<error text as a JSON string>}; nullopt for Drop, which gets no reply.
[[nodiscard]] std::optional<std::string> script_message_reply(const BridgeOutcome& outcome);

}  // namespace velumo::bridge
