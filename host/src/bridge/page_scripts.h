#pragma once
// The scripts injected into the page at document start (top frame), in this order:
// bridge set-up, event set-up, page identity, dialog replacements of alert/confirm.
#include <string>
#include <vector>

namespace velumo::bridge {

struct PageScriptValues {
  std::string key;         // per-launch bridge key
  std::string os_name;     // e.g. "linux"
  std::string ipc_origin;  // e.g. "ipc://localhost"
};

[[nodiscard]] std::vector<std::string> page_scripts(const PageScriptValues& values);

}  // namespace velumo::bridge
