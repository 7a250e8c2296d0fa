#pragma once
// Small helpers for reading JSON values with decoder-style error texts
// ("invalid type: integer `5`, expected a string").
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_type.h"
#include "core/result.h"

namespace velumo::updater {

// invalid_type (core/json_type.h) names what a value is in the texts.

// A JSON array of strings.
[[nodiscard]] Result<std::vector<std::string>> read_string_list(const nlohmann::json& value);

}  // namespace velumo::updater
