#pragma once
// The main window as the configuration describes it: read by the configuration context
// (app/config_context.h) and handed to the shell (ports/shell.h).
#include <string>

namespace velumo {

struct WindowSettings {
  std::string label;
  std::string title;
  std::string url;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool center = false;
};

}  // namespace velumo
