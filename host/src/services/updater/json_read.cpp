/*
 * Reads a JSON array of strings item by item; the first item of another type fails the whole read,
 * so no partial list is returned.
 */
#include "services/updater/json_read.h"

namespace velumo::updater {

Result<std::vector<std::string>> read_string_list(const nlohmann::json& value) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return fail(invalid_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace velumo::updater
