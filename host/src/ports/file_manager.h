#pragma once
// Port: the desktop's file manager, to show a saved file. The GTK backend implements it in
// backends/linux/gtk/gdbus_file_manager.cpp (org.freedesktop.FileManager1 on the session bus, the
// default handler for folders through GIO); the desktop service decides when to fall back
// from one to the other (services/desktop/show_saved_file.h).
#include <functional>
#include <string>

#include "core/result.h"

namespace velumo::platform {

class FileManager {
 public:
  virtual ~FileManager() = default;
  // Asks the file manager to show the file at the absolute path `path` selected in its
  // folder. Never blocks: `done` gets the outcome later, on the main thread, with the bus's
  // text when no file manager answered (the name is not owned, the bus cannot be reached,
  // an error reply or no reply in time). Main thread.
  virtual void show_item(const std::string& path, std::function<void(Result<void>)> done) = 0;
  // Opens the folder at the absolute path `path` with the desktop's default handler for
  // folders. `done` as above, with GIO's text when no handler could be started. Main thread.
  virtual void open_folder(const std::string& path, std::function<void(Result<void>)> done) = 0;
};

}  // namespace velumo::platform
