#pragma once
// Every port the host reaches a backend through, in one struct, and the one function each
// backend defines to make them. The build picks the backend (CMake option VELUMO_BACKEND;
// "linux" is the only one today: GTK 3 + WebKitGTK, POSIX, libcurl and D-Bus, its
// make_ports in backends/linux/linux_ports.cpp). Start-up's own thread is a function each
// backend defines as well (ports/stack_thread.h). app::HostServices is built from a Ports
// and from nothing else that touches the system; the unit tests build it from fakes.
//
// Start-up stays lazy: making the ports touches neither the session bus, nor an image
// decoder's loaders, nor the tray, nor any window. Each adapter reaches what it needs on
// its first use; the window-side ports are made only once the window exists.
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "ports/clipboard.h"
#include "ports/dialogs.h"
#include "ports/file_manager.h"
#include "ports/file_system.h"
#include "ports/folder_environment.h"
#include "ports/http_client.h"
#include "ports/image_decoder.h"
#include "ports/menu_view.h"
#include "ports/notifier.h"
#include "ports/picture_drag.h"
#include "ports/process_launcher.h"
#include "ports/secret_store.h"
#include "ports/shell.h"
#include "ports/tray.h"
#include "ports/window_queries.h"

namespace velumo::platform {

// Runs a task on the main thread soon, always from the loop (never re-entrantly); callable
// from any thread.
using MainPoster = std::function<void(std::function<void()>)>;

// What a backend reads from the configuration.
struct PortSettings {
  std::string identifier;    // the application identifier: the secret store's item, App* folders
  std::string product_name;  // the application name desktop notices show
  std::string icon_name;     // theme icon of desktop notices
};

// The window's side: the shell, and what exists only while its window does. Main thread.
struct ShellPorts {
  // The page's origins in this backend's web view (ports/shell.h); the shell's settings name
  // the same ones by their words (app_scheme, ipc_scheme).
  PageOrigins page;
  // Creates the window and web view and runs the event loop until the window closes or
  // quit() is called; returns the exit status. Fails (with the underlying error text) when
  // the window or web view cannot be set up. `on_ready` runs once the window exists.
  std::function<Result<int>(ShellSettings settings, std::function<void(Shell&)> on_ready)> run;
  // The queries on the main window; call once the shell is ready. The object only reads
  // the window, it owns nothing of it.
  std::function<std::unique_ptr<WindowQueries>()> window_queries;
  // The menu view of the main window; the window must exist. `page_min_width/height` is
  // the smallest the page area may get (logical pixels, the window's own minimum before
  // any menu bar). It runs the default menu's standard actions (quit closes the window as
  // its close button does; editing commands go to the page; reload reloads it) and
  // reports every other activation to `model`.
  std::function<std::unique_ptr<MenuView>(menus::MenuModel& model, int page_min_width, int page_min_height)>
      menu_view;
};

struct Ports {
  MainPoster post_to_main;
  std::string shell_version;  // the web view engine's version, e.g. "WebKitGTK 2.50.1"
  std::unique_ptr<ProcessLauncher> launcher;
  // Every file the services open, make or list: the page's paths without following a link.
  std::shared_ptr<FileSystem> file_system;
  std::shared_ptr<HttpClient> http;
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<SecretStore> secrets;  // one item for the application identifier
  std::shared_ptr<ImageDecoder> image_decoder;
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<Notifier> notifier;
  std::shared_ptr<FileManager> file_manager;  // reaches the session bus on its first call
  std::shared_ptr<PictureDrag> picture_drag;  // looks the window up on each drag
  // Icons whose menus show `model`'s items and activate them through it (`model` must
  // outlive the tray). Made when the menus exist; the tray reaches the session bus with
  // its first icon.
  std::function<std::unique_ptr<SystemTray>(menus::MenuModel& model)> tray;
  // One snapshot for the file operations' base folders and the path operations alike.
  FolderEnvironment folders;
  ShellPorts shell;
};

// Defined by the backend the build picks. Main thread, before the window exists.
[[nodiscard]] Ports make_ports(const PortSettings& settings);

}  // namespace velumo::platform
