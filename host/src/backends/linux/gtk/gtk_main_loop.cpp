/*
 * Queues tasks for the main loop as one-shot idle sources and reports the web engine's version.
 */
#include <glib.h>
#include <webkit2/webkit2.h>

#include "backends/linux/gtk/gtk_main_loop.h"

namespace velumo::platform {

void post_to_main(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source makes the task run once and triggers the notify that deletes it.
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Asks the loaded library, not the headers compiled against.
std::string shell_version() {
  return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
         "." + std::to_string(webkit_get_micro_version());
}

}  // namespace velumo::platform
