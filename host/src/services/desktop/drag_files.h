#pragma once
// The files a picture dragged out of the window is offered as: other programs take a
// dragged picture as a file (text/uri-list), so it is written to
//   <appCache>/drag/<random>/<name>        e.g. ~/.cache/cz.qov.velumo/drag/Xa81Qz/Hrad.png
// one folder per picture, so two pictures of one name never share a file. Writing one
// removes every earlier one (also those an earlier run left): by the time the user drags
// the next picture the last drop is over. Nothing is removed at exit, since a program the
// file was dropped on may still be reading it; at most one picture stays in the cache.
// Dragging the same picture again reuses its file. The cache's drag folder is made
// owner-only, each picture's folder too (a fresh random name, never one that exists), and
// the file is created new, owner-only (ports/file_system.h). Any thread (one lock).
// Error texts:
//   "the drag file name `<name>` is not a plain file name"
//   "the appCache folder is not available on this system" (no HOME nor XDG_CACHE_HOME)
//   "failed to write the drag file <path>: <system text>"
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "ports/file_system.h"
#include "ports/folder_environment.h"

namespace velumo::desktop {

class DragFiles {
 public:
  // Touches nothing: the folder is named and made on the first write.
  DragFiles(platform::FolderEnvironment folders, std::shared_ptr<platform::FileSystem> files)
      : folders_(std::move(folders)), files_(std::move(files)) {}

  // The absolute path of a file holding exactly `bytes`, named `name`.
  [[nodiscard]] Result<std::string> write(const std::string& name, const std::vector<std::uint8_t>& bytes);

 private:
  struct Written {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string path;
  };
  Result<std::string> folder();

  platform::FolderEnvironment folders_;
  std::shared_ptr<platform::FileSystem> files_;
  std::mutex lock_;
  std::optional<Written> last_;
};

// Whether `name` may be a drag file's name: valid UTF-8, 1 to 255 bytes, no "/" or NUL,
// not "." or "..", not hidden (no leading dot).
[[nodiscard]] bool is_plain_file_name(const std::string& name);

}  // namespace velumo::desktop
