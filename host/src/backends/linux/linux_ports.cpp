// The Linux backend's ports: GTK 3 + WebKitGTK for the window and the toolkit's services
// (backends/linux/gtk/), POSIX for processes and folders (backends/linux/posix/), libcurl for HTTP
// (backends/linux/curl/), the tray's data over D-Bus (backends/linux/dbus/, through the GTK adapters).
// The only file outside those folders that names an adapter.
#include "ports/ports.h"

#include "backends/linux/curl/curl_http_client.h"
#include "backends/linux/gtk/gtk_adapters.h"
#include "backends/linux/gtk/gtk_main_loop.h"
#include "backends/linux/gtk/pixbuf_image_decoder.h"
#include "backends/linux/posix/posix_file_system.h"
#include "backends/linux/posix/posix_folder_environment.h"
#include "backends/linux/posix/posix_process_launcher.h"

namespace velumo::platform {
namespace {

std::unique_ptr<ProcessLauncher> make_launcher() {
#ifdef VELUMO_INSTALLER_RECORD
  // The automation (test) build: end-to-end tests read what would have been started.
  return make_installer_recording_launcher(VELUMO_INSTALLER_RECORD);
#else
  return make_posix_process_launcher();
#endif
}

}  // namespace

Ports make_ports(const PortSettings& settings) {
  Ports ports;
  ports.post_to_main = post_to_main;
  ports.shell_version = shell_version();
  ports.launcher = make_launcher();
  ports.file_system = make_posix_file_system();
  ports.http = std::make_shared<CurlHttpClient>();
  ports.dialogs = make_gtk_dialogs();
  ports.secrets = make_libsecret_store(settings.identifier);
  // gdk-pixbuf's loaders are loaded with the first image.
  ports.image_decoder = std::make_shared<PixbufImageDecoder>();
  ports.clipboard = make_gtk_clipboard();
  ports.notifier = make_gdbus_notifier(settings.product_name, settings.icon_name, settings.identifier);
  ports.file_manager = make_gdbus_file_manager();
  ports.picture_drag = make_gtk_picture_drag();
  ports.tray = [](menus::MenuModel& model) { return make_gdbus_tray(model); };
  // Snapshots of variables and the program's path (no folder is touched).
  ports.folders = posix_folder_environment(settings.identifier);
  ports.shell.page = {"velumo://localhost", "ipc://localhost", "linux"};
  ports.shell.run = run_gtk_shell;
  ports.shell.window_queries = make_gtk_window_queries;
  ports.shell.menu_view = make_gtk_menu_view;
  return ports;
}

}  // namespace velumo::platform
