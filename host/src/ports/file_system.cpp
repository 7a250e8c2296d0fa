/*
 * Turns FileFault values into std::error_code, so that they travel and give their text like the
 * system's own errors.
 */
#include "ports/file_system.h"

namespace velumo::platform {
namespace {

class FileFaultCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "velumo.file"; }
  std::string message(int fault) const override {
    switch (static_cast<FileFault>(fault)) {
      case FileFault::NotRegularFile: return "not a regular file (a FIFO, socket or device is not opened)";
      case FileFault::Refused: return "refused before it was made";
    }
    return "unknown file fault";
  }
};

}  // namespace

const std::error_category& file_fault_category() {
  // Error categories compare by address, so codes match only when they share this one object; it
  // is built once, on first use, even with several threads.
  static const FileFaultCategory category;
  return category;
}

std::error_code make_error_code(FileFault fault) { return {static_cast<int>(fault), file_fault_category()}; }

}  // namespace velumo::platform
