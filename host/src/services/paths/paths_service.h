#pragma once
// The path operations (path_calls.h) as a service. The folder environment is the program's
// one snapshot (ports/folder_environment.h), taken at start-up and shared with the file
// operations' base folders: the program's environment does not change while it runs.
//
//   joinPath normalizePath basename dirname extname isAbsolute   answered on the main thread
//   resolveDirectory resolvePath                                 on the executor's workers
//                                                                (they read user-dirs.dirs
//                                                                and test folders on disk)
// Arguments, results and error texts: path_calls.h and folders.h.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "core/executor.h"
#include "services/paths/folders.h"

namespace velumo::paths {

class PathsService {
 public:
  // `executor` must outlive the handlers.
  PathsService(platform::FolderEnvironment environment, Executor& executor);

  // Operation name → handler (bridge/operation_table.h); the handlers may outlive the service.
  [[nodiscard]] bridge::OperationRows handlers();

  struct State {
    static constexpr const char* kService = "path service";
    platform::FolderEnvironment environment;
    Executor& executor;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::paths
