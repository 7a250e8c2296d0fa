#pragma once
// The update operations of the bridge: checkForUpdate, downloadUpdate,
// installDownloadedUpdate, installUpdate. Handlers read their arguments on the calling
// thread, do the waiting work on the executor's workers and answer through the responder.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "core/executor.h"
#include "services/process/exit_controller.h"
#include "services/updater/check.h"
#include "services/updater/http_client.h"
#include "services/updater/settings.h"
#include "services/updater/updater_context.h"

namespace velumo::updater {

// The downloaded, verified package bytes under a handle.
struct DownloadedBytes {
  std::vector<std::uint8_t> bytes;
};

class UpdaterService {
 public:
  // `exit` and `executor` must outlive the service; `temp_root` is the system's
  // temporary folder.
  UpdaterService(UpdaterSettings settings, UpdaterContext context, std::shared_ptr<HttpClient> http,
                 process::ExitController& exit, Executor& executor, std::filesystem::path temp_root);

  void handle_check(bridge::InvokeRequest request, bridge::Responder responder);
  void handle_download(bridge::InvokeRequest request, bridge::Responder responder);
  void handle_install_downloaded(bridge::InvokeRequest request, bridge::Responder responder);
  void handle_install(bridge::InvokeRequest request, bridge::Responder responder);

  // Operation name → handler, for registration with the bridge. The handlers keep a
  // pointer to this service, which must outlive them.
  [[nodiscard]] std::vector<std::pair<std::string, bridge::Handler>> handlers();

 private:
  struct Shared {
    Shared(UpdaterSettings s, UpdaterContext c, std::shared_ptr<HttpClient> h, process::ExitController& e,
           std::filesystem::path t)
        : settings(std::move(s)), context(std::move(c)), http(std::move(h)), exit(e), temp_root(std::move(t)) {}
    UpdaterSettings settings;
    UpdaterContext context;
    std::shared_ptr<HttpClient> http;
    process::ExitController& exit;
    std::filesystem::path temp_root;
  };
  std::shared_ptr<Shared> shared_;
  Executor& executor_;
};

}  // namespace velumo::updater
