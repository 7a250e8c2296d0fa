#pragma once
// readTextFileLines' reading: a file's lines one at a time, over an open file of the
// file-system port, read 64 KiB at a time; a line may be longer than that. One thread at
// a time (the caller holds its handle's lock).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "ports/file_system.h"

namespace velumo::fs {

class LineReader {
 public:
  LineReader() = default;
  explicit LineReader(std::unique_ptr<platform::FileHandle> file) : file_(std::move(file)) {}

  // The next line without its "\n" (a last line without one is a line too); nullopt once
  // the file has ended, and at every call after. A failed read is the file's error.
  [[nodiscard]] platform::FileResult<std::optional<std::string>> next();

 private:
  std::unique_ptr<platform::FileHandle> file_;
  std::string buffered_;      // read and not yet answered from start_ on
  std::size_t start_ = 0;     // where the next line begins
  std::size_t searched_ = 0;  // no "\n" between start_ and here
  bool ended_ = false;
};

}  // namespace velumo::fs
