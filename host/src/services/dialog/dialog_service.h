#pragma once
// The dialog service's bridge operations: showSaveDialog, showOpenDialog and
// showMessageDialog. Handlers read their arguments on the calling thread, hand the dialog
// to the platform (which runs it from the main loop, never blocking it) and answer when
// the dialog closes. Chosen files are put on the file-system scope's grant list before
// the answer is sent.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/fs_scope.h"
#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "core/result.h"
#include "ports/dialogs.h"

namespace velumo::dialog {

class DialogService {
 public:
  DialogService(std::shared_ptr<platform::Dialogs> dialogs, std::shared_ptr<bridge::FsScope> scope,
                std::string product_name);

  // Operation name → handler (bridge/operation_table.h). The handlers share the
  // service's state and may outlive the service.
  [[nodiscard]] bridge::OperationRows handlers();

  struct State {
    std::shared_ptr<platform::Dialogs> dialogs;
    std::shared_ptr<bridge::FsScope> scope;
    std::string product_name;
  };

 private:
  std::shared_ptr<State> state_;
};

// Puts a chosen path on the grant list; fails with a text when it cannot be recorded.
[[nodiscard]] Result<void> grant_chosen(bridge::FsScope& scope, const std::string& path);

}  // namespace velumo::dialog
