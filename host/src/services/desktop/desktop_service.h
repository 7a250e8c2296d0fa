#pragma once
// The desktop service's bridge operations, for the program's own page only (the gate keeps
// them from every other page): copyImageToClipboard puts the picture on the clipboard,
// notify shows a desktop notice. Both answer on the main thread, where the clipboard and
// the session-bus connection live.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "platform/clipboard.h"
#include "platform/notifier.h"

namespace velumo::desktop {

class DesktopService {
 public:
  DesktopService(std::shared_ptr<platform::Clipboard> clipboard, std::shared_ptr<platform::Notifier> notifier);

  // Operation name → handler (bridge/operation_table.h).
  [[nodiscard]] bridge::OperationRows handlers();

  struct State {
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::Notifier> notifier;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::desktop
