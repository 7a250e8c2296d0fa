#pragma once
// The restart-and-exit operations of the bridge: restartApp and exitApp.
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "services/process/exit_controller.h"

namespace velumo::process {

class ProcessService {
 public:
  explicit ProcessService(ExitController& exit) : exit_(exit) {}
  // Neither copied nor moved: its handlers hold its address.
  ProcessService(const ProcessService&) = delete;
  ProcessService& operator=(const ProcessService&) = delete;

  // restartApp: no arguments; answers null once the restart has been requested.
  void handle_restart(bridge::InvokeRequest request, bridge::Responder responder);
  // exitApp: `code` (i32) is required; answers null once the exit has been requested.
  void handle_exit(bridge::InvokeRequest request, bridge::Responder responder);

  // Operation name → handler; the service must outlive them.
  [[nodiscard]] std::vector<std::pair<std::string, bridge::Handler>> handlers();

 private:
  ExitController& exit_;
};

}  // namespace velumo::process
