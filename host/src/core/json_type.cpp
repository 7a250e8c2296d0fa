/*
 * Turns a parsed JSON value into the wording of type-mismatch errors. Scalars show their value,
 * while arrays and objects are named by kind alone, which keeps their contents out of the message.
 */
#include "core/json_type.h"

namespace velumo {

std::string describe_json(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    // The parser stores 5 as unsigned and -5 as signed; both read as "integer".
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    // dump() adds the quotes and escapes inner ones.
    case nlohmann::json::value_t::string: return "string " + value.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "unknown value";  // binary and discarded: never the result of parsing text
  }
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_json(found) + ", expected " + std::string(expected);
}

}  // namespace velumo
