/*
 * Reads channel ids from the page's arguments and numbers the messages sent back; the end mark
 * carries the next unused index, 3 after messages 0 to 2.
 */
#include "bridge/channel.h"

namespace velumo::bridge {

namespace {
constexpr std::string_view kPrefix = "__CHANNEL__:";
}

std::optional<std::uint32_t> parse_channel_ref(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // Ten digits at most, the length of 4294967295, so the 64-bit sum below cannot overflow.
  if (!text.starts_with(kPrefix) || text.size() == kPrefix.size() || text.size() > kPrefix.size() + 10)
    return std::nullopt;
  std::uint64_t id = 0;
  for (char c : std::string_view(text).substr(kPrefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (id > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(id);
}

void Channel::send(const nlohmann::json& message) {
  if (closed_) return;
  sink_->deliver(id_, next_++, message);
}

void Channel::close() {
  // The exchange lets one caller through, so the destructor adds no second end mark.
  if (closed_.exchange(true)) return;
  if (sink_) sink_->end(id_, next_);
}

}  // namespace velumo::bridge
