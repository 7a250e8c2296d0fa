#pragma once
// The GTK backend's adapters, one maker per port. Only this backend's ports function
// (backends/linux/linux_ports.cpp) and the adapters' own tests call them; the rest of the
// host reaches them through platform::Ports.
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "ports/clipboard.h"
#include "ports/dialogs.h"
#include "ports/file_manager.h"
#include "ports/menu_view.h"
#include "ports/notifier.h"
#include "ports/picture_drag.h"
#include "ports/secret_store.h"
#include "ports/shell.h"
#include "ports/tray.h"
#include "ports/window_queries.h"

namespace velumo::platform {

// GTK 3 + WebKitGTK (gtk_shell*.cpp): creates the window and web view and runs the event
// loop (Shell's contract, ports/shell.h).
[[nodiscard]] Result<int> run_gtk_shell(ShellSettings settings, std::function<void(Shell&)> on_ready);

// GTK's file chooser and message dialogs (gtk_dialogs.cpp).
[[nodiscard]] std::unique_ptr<Dialogs> make_gtk_dialogs();

// The desktop's Secret Service through libsecret, one item per application identifier
// (libsecret_store.cpp).
[[nodiscard]] std::unique_ptr<SecretStore> make_libsecret_store(const std::string& identifier);

// The GTK clipboard (gtk_clipboard.cpp). Creating it touches nothing; the clipboard is
// reached on the first put_image.
[[nodiscard]] std::unique_ptr<Clipboard> make_gtk_clipboard();

// org.freedesktop.Notifications over GDBus, notices under `app_name` with the icon named
// `icon`, naming the desktop entry `desktop_entry` (gdbus_notifier.cpp). Creating it touches
// nothing; the session bus is reached on the first show().
[[nodiscard]] std::unique_ptr<Notifier> make_gdbus_notifier(std::string app_name, std::string icon,
                                                            std::string desktop_entry);

// org.freedesktop.FileManager1's ShowItems over GDBus, and GIO's default handler for
// folders (gdbus_file_manager.cpp). Creating it touches nothing; the session bus is reached,
// without blocking, on the first show_item().
[[nodiscard]] std::unique_ptr<FileManager> make_gdbus_file_manager();

// Dragging the picture out of the main window with GTK's drag and drop
// (gtk_picture_drag.cpp). Creating it touches nothing; the window is looked up per drag.
[[nodiscard]] std::unique_ptr<PictureDrag> make_gtk_picture_drag();

// StatusNotifierItem icons whose menus show `model`'s items and activate them through it
// (`model` must outlive the tray); an icon without an image of its own shows the program's
// 32×32 window icon as pixels, so no installed theme icon is needed (gdbus_tray.cpp).
// Creating it touches nothing: the session bus is reached when the first icon is added.
[[nodiscard]] std::unique_ptr<SystemTray> make_gdbus_tray(menus::MenuModel& model);

// The queries on the main window of the running shell (gtk_window_queries.cpp). Call once
// the shell is ready; the object only reads the window. Main thread.
[[nodiscard]] std::unique_ptr<WindowQueries> make_gtk_window_queries();

// The menu view of the main window (gtk_menu_view.cpp); the window must exist. See
// ShellPorts::menu_view in ports/ports.h.
[[nodiscard]] std::unique_ptr<MenuView> make_gtk_menu_view(menus::MenuModel& model, int page_min_width,
                                                           int page_min_height);

}  // namespace velumo::platform
