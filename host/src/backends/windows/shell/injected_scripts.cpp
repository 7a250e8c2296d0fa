#include "backends/windows/shell/injected_scripts.h"

namespace velumo::platform::win_shell {

std::vector<std::string> top_frame_scripts(const std::vector<std::string>& scripts) {
  std::vector<std::string> wrapped;
  wrapped.reserve(scripts.size());
  // A block, not a function: the scripts stay in the global scope they were written for.
  // The line breaks keep a script's last line comment from swallowing the closing brace.
  for (const std::string& script : scripts) wrapped.push_back("if (window === window.top) {\n" + script + "\n}");
  return wrapped;
}

}  // namespace velumo::platform::win_shell
