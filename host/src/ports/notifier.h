#pragma once
// Port: desktop notifications (on Linux the org.freedesktop.Notifications service). The
// GTK backend implements it in backends/linux/gtk/gdbus_notifier.cpp.
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"

namespace velumo::platform {

// One notice as the desktop shows it. `body` is already plain text with &, < and >
// escaped, since notification servers may read bodies as markup.
struct Notice {
  std::string summary;
  std::string body;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Sends the notice with a "default" action; invoking it brings the program's window to
  // the front. `done` gets the outcome on the main thread: the server's error text when
  // the session bus or the notification service cannot be reached. Main thread.
  virtual void show(Notice notice, std::function<void(Result<void>)> done) = 0;
};

}  // namespace velumo::platform
