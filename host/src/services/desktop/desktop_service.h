#pragma once
// The desktop service's bridge operations, for the program's own page only (the gate keeps
// them from every other page): copyImageToClipboard puts the picture on the clipboard,
// notify shows a desktop notice, showSavedFile shows the file the page saved last in the
// file manager (show_saved_file.h), dragPicture drags the picture out of the window as a
// file of the cache folder and as its bytes (drag_files.h). All answer on the main thread,
// where the clipboard, the session-bus connections and the drag live; dragPicture writes
// its file on a file worker first. Notices are bounded in number (notice_limit.h: "too
// many notices: at most 10 in a minute").
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "core/executor.h"
#include "ports/clipboard.h"
#include "ports/file_manager.h"
#include "ports/file_system.h"
#include "ports/folder_environment.h"
#include "ports/notifier.h"
#include "ports/picture_drag.h"
#include "services/desktop/drag_files.h"
#include "services/desktop/notice_limit.h"
#include "services/fs/saved_file.h"

namespace velumo::desktop {

// What the service reaches the desktop through.
struct DesktopPorts {
  std::shared_ptr<platform::Clipboard> clipboard;
  std::shared_ptr<platform::Notifier> notifier;
  std::shared_ptr<platform::FileManager> files;
  std::shared_ptr<platform::PictureDrag> drag;
  std::shared_ptr<platform::FileSystem> file_system;  // writes the drag files
};

class DesktopService {
 public:
  // `saved` is the file service's record of the last file saved (FsService::saved_file());
  // `folders` names the cache folder of the drag files; `executor` (must outlive the
  // handlers) writes them; `now` is the clock the notice bound counts by (a test's own).
  DesktopService(DesktopPorts ports, std::shared_ptr<const fs::SavedFile> saved, platform::FolderEnvironment folders,
                 Executor& executor, NoticeLimit::Clock now = &std::chrono::steady_clock::now);

  // Operation name → handler (bridge/operation_table.h).
  [[nodiscard]] bridge::OperationRows handlers();

  struct State {
    static constexpr const char* kService = "desktop service";
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::Notifier> notifier;
    std::shared_ptr<platform::FileManager> files;
    std::shared_ptr<platform::PictureDrag> drag;
    std::shared_ptr<const fs::SavedFile> saved;
    std::shared_ptr<DragFiles> drag_files;
    Executor& executor;
    NoticeLimit notices;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::desktop
