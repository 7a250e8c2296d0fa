#pragma once
// Decoder-style texts for a JSON value of the wrong type, shared by the bridge's argument
// readers and the updater's manifest and settings readers. Pure; any thread.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velumo {

// What a value is, as the texts name it: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map" ("unknown value" for the
// kinds no parsed text produces).
[[nodiscard]] std::string describe_json(const nlohmann::json& value);

// "invalid type: <describe_json(found)>, expected <expected>".
[[nodiscard]] std::string invalid_type(const nlohmann::json& found, std::string_view expected);

}  // namespace velumo
