#include "services/updater/json_read.h"

namespace velumo::updater {

std::string invalid_type_text(const nlohmann::json& value, const std::string& expected) {
  std::string what;
  switch (value.type()) {
    case nlohmann::json::value_t::null: what = "null"; break;
    case nlohmann::json::value_t::boolean: what = std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`"; break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: what = "integer `" + value.dump() + "`"; break;
    case nlohmann::json::value_t::number_float: what = "floating point `" + value.dump() + "`"; break;
    case nlohmann::json::value_t::string: what = "string " + value.dump(); break;
    case nlohmann::json::value_t::array: what = "sequence"; break;
    case nlohmann::json::value_t::object: what = "map"; break;
    default: what = "value"; break;
  }
  return "invalid type: " + what + ", expected " + expected;
}

Result<std::vector<std::string>> read_string_list(const nlohmann::json& value) {
  if (!value.is_array()) return fail(invalid_type_text(value, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return fail(invalid_type_text(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace velumo::updater
