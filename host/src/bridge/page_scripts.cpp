/*
 * Fills the bridge script's markers with JSON string literals, which bring their own quotes and
 * escapes, and returns it ahead of the three unchanged scripts.
 */
#include "bridge/page_scripts.h"

#include <nlohmann/json.hpp>

#include "bridge/page_script_text.h"

namespace velumo::bridge {
namespace {

void replace_all(std::string& text, const std::string& marker, const std::string& value) {
  // The search resumes behind the inserted value, so a value containing its own marker cannot loop
  // forever.
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
    text.replace(at, marker.size(), value);
}

}  // namespace

std::vector<std::string> page_scripts(const PageScriptValues& values) {
  std::string bridge(page_text::kBridgeScript);
  replace_all(bridge, "__KEY__", nlohmann::json(values.key).dump());
  replace_all(bridge, "__OS__", nlohmann::json(values.os_name).dump());
  replace_all(bridge, "__IPC__", nlohmann::json(values.ipc_origin).dump());
  return {bridge, std::string(page_text::kEventsScript), std::string(page_text::kIdentityScript),
          std::string(page_text::kDialogsScript)};
}

}  // namespace velumo::bridge
