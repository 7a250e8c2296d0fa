#pragma once
// The update operations of the bridge: checkForUpdate, downloadUpdate,
// installDownloadedUpdate, installUpdate. Handlers read their arguments on the calling
// thread, do the waiting work on the executor's workers and answer through the responder.
//
// A check never piles up: a check asked for while one with the same options is pending
// joins it instead of sending requests of its own. When the pending check ends, every
// caller gets its answer: the same error, the same "no update", or the same update under
// a handle of its own in its own page's resource table.
//
// downloadUpdate keeps the verified package as a file (DownloadedPackage, download.h)
// under a handle; the file's folder is removed when the handle is closed or the page goes.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "core/executor.h"
#include "ports/file_system.h"
#include "services/process/exit_controller.h"
#include "services/updater/check.h"
#include "services/updater/http.h"
#include "services/updater/settings.h"
#include "services/updater/updater_context.h"

namespace velumo::updater {

class UpdaterService {
 public:
  // `exit` and `executor` must outlive the handlers; `temp_root` is the system's
  // temporary folder, where the packages are kept and unpacked through `files`.
  UpdaterService(UpdaterSettings settings, UpdaterContext context, std::shared_ptr<HttpClient> http,
                 process::ExitController& exit, Executor& executor, std::shared_ptr<platform::FileSystem> files,
                 std::filesystem::path temp_root);
  // Neither copied nor moved: its handlers hold its address.
  UpdaterService(const UpdaterService&) = delete;
  UpdaterService& operator=(const UpdaterService&) = delete;

  // Operation name → handler (bridge/operation_table.h). The handlers share the
  // service's state and may outlive the service.
  [[nodiscard]] bridge::OperationRows handlers();

  struct State {
    static constexpr const char* kService = "update service";
    UpdaterSettings settings;
    UpdaterContext context;
    std::shared_ptr<HttpClient> http;
    process::ExitController& exit;
    Executor& executor;
    std::shared_ptr<platform::FileSystem> files;
    std::filesystem::path temp_root;
    // Pending checks by their options (as text): the calls waiting for each.
    struct CheckCaller {
      std::shared_ptr<bridge::ResourceTable> resources;
      bridge::Responder responder;
    };
    std::mutex checks_lock;
    std::map<std::string, std::vector<CheckCaller>> checks;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::updater
