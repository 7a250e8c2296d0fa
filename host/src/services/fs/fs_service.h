#pragma once
// The file-system service's bridge operations: writeBinaryFile, exists, mkdir, readDir,
// readFile, readTextFile, readTextFileLines(+Next), openFile and writeFile. Every path
// passes the file-system scope first ("forbidden path: " + path). The work runs on the
// executor's workers; answers come from there.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/fs_scope.h"
#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "core/executor.h"
#include "ports/file_system.h"
#include "services/fs/fs_path.h"
#include "services/fs/saved_file.h"

namespace velumo::fs {

class FsService {
 public:
  // `files` reaches the files (ports/file_system.h); `executor` must outlive the handlers.
  FsService(std::shared_ptr<bridge::FsScope> scope, platform::FolderEnvironment folders,
            std::shared_ptr<platform::FileSystem> files, Executor& executor);

  // Operation name → handler (bridge/operation_table.h). The handlers share the
  // service's state and may outlive the service.
  [[nodiscard]] bridge::OperationRows handlers();

  // The file writeBinaryFile wrote whole last, for the desktop service to show.
  [[nodiscard]] std::shared_ptr<const SavedFile> saved_file() const { return state_->saved; }

  struct State {
    static constexpr const char* kService = "file-system service";
    std::shared_ptr<bridge::FsScope> scope;
    platform::FolderEnvironment folders;
    std::shared_ptr<platform::FileSystem> files;
    Executor& executor;
    std::shared_ptr<SavedFile> saved;
  };

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velumo::fs
