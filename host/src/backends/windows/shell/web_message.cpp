/*
 * Splits a posted string into call id and message, and puts the id back before the reply, leaving
 * the JSON itself to the bridge's script message functions.
 */
#include "backends/windows/shell/web_message.h"

#include "bridge/script_message.h"

namespace velumo::platform::win_shell {
namespace {

constexpr std::size_t kMaxIdDigits = 16;

}  // namespace

std::optional<WebMessageCall> web_message_call(std::string_view text) {
  const std::size_t colon = text.find(':');
  // The colon's position is the number of digits. At most 16 of them, up to 9999999999999999, fit
  // in 64 bits, so the sum below cannot overflow.
  if (colon == std::string_view::npos || colon == 0 || colon > kMaxIdDigits) return std::nullopt;
  const std::string_view digits = text.substr(0, colon);
  // "0" is an id but "07" is not, so the reply's prefix matches the call's exactly.
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  std::uint64_t id = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (id > kMaxCallId) return std::nullopt;
  auto call = bridge::script_message_call(text.substr(colon + 1));
  if (!call) return std::nullopt;
  return WebMessageCall{id, std::move(*call)};
}

std::optional<std::string> web_message_reply(std::uint64_t id, const bridge::BridgeOutcome& outcome) {
  auto reply = bridge::script_message_reply(outcome);
  if (!reply) return std::nullopt;
  return std::to_string(id) + ":" + *reply;
}

}  // namespace velumo::platform::win_shell
