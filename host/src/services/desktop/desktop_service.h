#pragma once
// The desktop service's bridge operations, for the program's own page only (the gate keeps
// them from every other page): copyImageToClipboard puts the picture on the clipboard,
// notify shows a desktop notice, showSavedFile shows the file the page saved last in the
// file manager (show_saved_file.h). All answer on the main thread, where the clipboard and
// the session-bus connections live.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "platform/clipboard.h"
#include "platform/file_manager.h"
#include "platform/notifier.h"
#include "services/fs/saved_file.h"

namespace velumo::desktop {

class DesktopService {
 public:
  // `saved` is the file service's record of the last file saved (FsService::saved_file()).
  DesktopService(std::shared_ptr<platform::Clipboard> clipboard, std::shared_ptr<platform::Notifier> notifier,
                 std::shared_ptr<platform::FileManager> files, std::shared_ptr<const fs::SavedFile> saved);

  // Operation name → handler (bridge/operation_table.h).
  [[nodiscard]] bridge::OperationRows handlers();

  struct State {
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::Notifier> notifier;
    std::shared_ptr<platform::FileManager> files;
    std::shared_ptr<const fs::SavedFile> saved;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::desktop
