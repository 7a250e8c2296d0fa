#pragma once
// Ordinary bridge calls over the web view's message channel. The page posts a string
// "<call id>:<message>", where the message is the JSON text a script message carries on
// WebKit ({key, operation, args}: bridge/script_message.h) and the call id a decimal number
// the page chose; the host answers with the string "<call id>:<reply>", the reply being the
// script message's ({"ok":true,"value":…} or {"ok":false,"error":…}). The id stays outside
// the JSON, so the message and the reply are byte for byte those of the WebKit transport,
// and nothing a result holds can change which call it answers. Messages from the host to the
// page (channels, events) are posted as JSON (objects), never as strings, so the page tells
// them from replies by their type. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/invoke.h"

namespace velumo::platform::win_shell {

// The largest call id: the page counts with JavaScript numbers, exact up to 2^53.
inline constexpr std::uint64_t kMaxCallId = (std::uint64_t(1) << 53) - 1;

struct WebMessageCall {
  std::uint64_t id = 0;
  bridge::BridgeCall call;  // transport ScriptMessage; page_url left to the caller
};

// The call a posted string makes; nullopt when it is none: no "<digits>:" prefix (at most 16
// digits, no sign, no leading zero, at most kMaxCallId), or no call after it
// (bridge::script_message_call).
[[nodiscard]] std::optional<WebMessageCall> web_message_call(std::string_view text);

// The string that answers call `id` with `outcome`; nullopt for a Drop, which gets no answer.
[[nodiscard]] std::optional<std::string> web_message_reply(std::uint64_t id, const bridge::BridgeOutcome& outcome);

}  // namespace velumo::platform::win_shell
