#pragma once
// The main window as the GTK backend's own pieces see it; no port exposes it, since only
// this backend's dialogs need a GtkWindow to be modal on and its window queries read it.
#include <gtk/gtk.h>

namespace velumo::platform {

// The main window, the owner of native dialogs; null while there is no window. Main
// thread only. Defined in gtk_shell.cpp, which creates and destroys the window.
[[nodiscard]] GtkWindow* main_gtk_window();
// The web view inside it (for the window queries); null while there is no window.
[[nodiscard]] GtkWidget* main_web_view_widget();
// Whether the desktop itself asks applications for the dark variant of its theme; the
// program asks for it on its own windows too, so the setting no longer tells (the window
// queries' theme reports the desktop's). Main thread.
[[nodiscard]] bool desktop_prefers_dark_variant();

}  // namespace velumo::platform
