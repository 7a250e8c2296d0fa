#pragma once
// The restart-and-exit operations of the bridge: restartApp and exitApp. Both answer on
// the calling thread (the main thread).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "services/process/exit_controller.h"

namespace velumo::process {

class ProcessService {
 public:
  // `exit` must outlive the handlers.
  explicit ProcessService(ExitController& exit);

  // Operation name → handler (bridge/operation_table.h):
  //   restartApp: no arguments; answers null once the restart has been requested.
  //   exitApp: `code` (i32) is required; answers null once the exit has been requested.
  [[nodiscard]] bridge::OperationRows handlers();

  struct State {
    ExitController& exit;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::process
