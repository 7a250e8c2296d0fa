#include "core/bounded_json.h"

namespace velumo {

std::expected<nlohmann::json, JsonError> parse_bounded_json(std::string_view text, int max_depth,
                                                            const JsonFilter& filter) {
  // Thrown from the callback: the only way to end nlohmann's parse early. Returning false
  // would drop the value but keep scanning, with one stack entry per level.
  struct TooDeep {};
  using E = nlohmann::json::parse_event_t;
  try {
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), [&](int depth, E event, nlohmann::json& value) {
      if (depth >= max_depth && (event == E::object_start || event == E::array_start)) throw TooDeep{};
      return filter ? filter(depth, event, value) : true;
    });
    if (parsed.is_discarded()) return std::unexpected(JsonError{JsonFault::NotJson, ""});
    return parsed;
  } catch (const TooDeep&) {
    return std::unexpected(JsonError{JsonFault::TooDeep, ""});
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonError{JsonFault::NotJson, e.what()});
  }
}

}  // namespace velumo
