#pragma once
// Small helpers for reading JSON values with decoder-style error texts
// ("invalid type: integer `5`, expected a string").
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velumo::updater {

// "invalid type: <what the value is>, expected <expected>".
[[nodiscard]] std::string invalid_type_text(const nlohmann::json& value, const std::string& expected);

// A JSON array of strings.
[[nodiscard]] Result<std::vector<std::string>> read_string_list(const nlohmann::json& value);

}  // namespace velumo::updater
