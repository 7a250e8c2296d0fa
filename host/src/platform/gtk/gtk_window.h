#pragma once
// The main window as the GTK backend's own pieces see it; no port exposes it, since only
// this backend's dialogs need a GtkWindow to be modal on.
#include <gtk/gtk.h>

namespace velumo::platform {

// The main window, the owner of native dialogs; null while there is no window. Main
// thread only. Defined in gtk_shell.cpp, which creates and destroys the window.
[[nodiscard]] GtkWindow* main_gtk_window();

}  // namespace velumo::platform
