#pragma once
// The file the page last saved: the resolved path of the last writeBinaryFile that wrote a
// file whole (not an append). The desktop service shows this file in the file manager, so
// the page never names the path it wants shown: it can only point at what it saved, and it
// can only save where the user chose in a dialog (the file-system scope).
// Written on a file worker, read on the main thread: both under the lock.
#include <mutex>
#include <optional>
#include <string>

namespace velumo::fs {

class SavedFile {
 public:
  void record(std::string resolved_path) {
    std::lock_guard guard(lock_);
    path_ = std::move(resolved_path);
  }
  // The absolute path, links resolved; nothing before the first save.
  [[nodiscard]] std::optional<std::string> last() const {
    std::lock_guard guard(lock_);
    return path_;
  }

 private:
  mutable std::mutex lock_;
  std::optional<std::string> path_;
};

}  // namespace velumo::fs
