#pragma once
// Start-up step 2: the services, built from the configuration context and the backend's
// ports, and the operations they register.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/registry.h"
#include "app/config_context.h"
#include "core/lanes.h"
#include "ports/folder_environment.h"
#include "ports/ports.h"
#include "services/dialog/dialog_service.h"
#include "services/fs/fs_service.h"
#include "services/process/exit_controller.h"
#include "services/process/process_service.h"
#include "services/updater/updater_service.h"
// window queries
#include "services/window/window_service.h"
// events, paths, images
#include "services/events/events_service.h"
#include "services/images/images_service.h"
#include "services/paths/paths_service.h"
// menus and the tray
#include "services/menus/menus_service.h"
#include "services/tray/tray_service.h"
// the picture library
#include "services/pictures/pictures_service.h"

namespace velumo::app {

// Owns the worker lanes and every service for the life of the program. Neither copied nor
// moved: the services hold references to the lanes and to the exit controller beside them.
class HostServices {
 public:
  // Main thread. `ports` are the backend's (ports/ports.h), or fakes in tests. `args` is
  // the start-up command line ([0] the program path), which restart and update installs
  // start the program with again.
  HostServices(const ConfigContext& context, platform::Ports ports, std::vector<std::string> args);
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // The operations, registered in this order: restart-and-exit, update, dialogs, file
  // system, window queries, desktop, events, paths, images, menus, tray, the picture
  // library, then the host's own
  // (token store, application information), each with its access. Once. The constructor
  // throws std::logic_error when two services register one name (a build error).
  [[nodiscard]] bridge::OperationRegistry take_operations() { return std::move(operations_); }
  [[nodiscard]] process::ExitController& exit() { return exit_; }
  // window queries: attached to the window once the shell is ready.
  [[nodiscard]] window::WindowService& window() { return window_; }
  // Native emits (any thread) and the page's listeners, dropped with the page (main thread).
  [[nodiscard]] events::EventsService& events() { return events_; }
  // menus: attached to the window once the shell is ready; their model is what every view
  // of menus (window, tray) shows.
  [[nodiscard]] menus::MenusService& menus() { return menus_; }
  // The page's tray icons leave the desktop with it (main thread).
  [[nodiscard]] tray::TrayService& tray() { return tray_; }
  // The window's ports and the main loop, for run_window.
  [[nodiscard]] const platform::ShellPorts& shell() const { return shell_; }
  [[nodiscard]] const platform::MainPoster& post_to_main() const { return post_to_main_; }

 private:
  void add(bridge::OperationRows rows);

  // Threads: the main loop, the local lane (files, token store) and the network lane
  // (updates); see core/lanes.h. Nothing waiting on a server can delay local work.
  platform::MainPoster post_to_main_;
  platform::ShellPorts shell_;
  HostLanes lanes_;
  std::unique_ptr<platform::ProcessLauncher> launcher_;
  // The file system every file service reaches the files through (ports/file_system.h).
  std::shared_ptr<platform::FileSystem> file_system_;
  process::ExitController exit_;
  process::ProcessService process_;
  updater::UpdaterService updater_;
  // Shared by the dialogs, which fill its grant list, and the file system.
  std::shared_ptr<bridge::FsScope> fs_scope_;
  dialog::DialogService dialog_;
  // The folder environment behind fs_ and paths_ (ports/folder_environment.h).
  platform::FolderEnvironment folders_;
  fs::FsService fs_;
  // window queries
  window::WindowService window_;
  // events, paths, images
  events::EventsService events_;
  paths::PathsService paths_;
  images::ImagesService images_;
  // menus and the tray, after events_: one model for every view of the page's menus; its
  // "menu" events and the tray's "tray" events go to the page's listeners.
  menus::MenusService menus_;
  tray::TrayService tray_;
  // Every generated picture, kept in the data folder (files on the local lane).
  pictures::PicturesService pictures_;
  bridge::OperationRegistry operations_;
};

}  // namespace velumo::app
