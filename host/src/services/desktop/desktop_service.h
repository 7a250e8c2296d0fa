#pragma once
// The desktop service's bridge operations, for the program's own page only (the gate keeps
// them from every other page): copyImageToClipboard puts the picture on the clipboard,
// notify shows a desktop notice. Both answer on the main thread, where the clipboard and
// the session-bus connection live. Notices are bounded in number (notice_limit.h: "too many
// notices: at most 10 in a minute").
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "platform/clipboard.h"
#include "platform/notifier.h"
#include "services/desktop/notice_limit.h"

namespace velumo::desktop {

class DesktopService {
 public:
  // `now`: the clock the notice bound counts by (a test's own).
  DesktopService(std::shared_ptr<platform::Clipboard> clipboard, std::shared_ptr<platform::Notifier> notifier,
                 NoticeLimit::Clock now = &std::chrono::steady_clock::now);

  // Operation name → handler (bridge/operation_table.h).
  [[nodiscard]] bridge::OperationRows handlers();

  struct State {
    std::shared_ptr<platform::Clipboard> clipboard;
    std::shared_ptr<platform::Notifier> notifier;
    NoticeLimit notices;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::desktop
