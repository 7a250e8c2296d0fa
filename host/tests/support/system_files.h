#pragma once
// The backend's real file system (ports/file_system.h), for the tests that work on real
// files in a temporary folder (the fs, images, desktop and updater services) and for the
// fuzz targets that write. Defined by the backend's tests
// (tests/backends/linux/posix/system_files.cpp); one object serves them all.
#include <memory>

#include "ports/file_system.h"

namespace velumo::test {

[[nodiscard]] std::shared_ptr<platform::FileSystem> system_files();

}  // namespace velumo::test
