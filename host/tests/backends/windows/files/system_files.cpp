// The Windows backend's file system for the tests (support/system_files.h).
#include "support/system_files.h"

#include "backends/windows/files/win_file_system.h"

namespace velumo::test {

std::shared_ptr<platform::FileSystem> system_files() {
  static const std::shared_ptr<platform::FileSystem> files = platform::make_windows_file_system();
  return files;
}

}  // namespace velumo::test
