#pragma once
// Descriptors and the file-system port's objects over them (ports/file_system.h): the owner
// of a descriptor, the open file, the read-only map. Errors as std::error_code of the
// system category (errno), whose message() is strerror's text.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <system_error>
#include <utility>

#include "ports/file_system.h"

namespace velumo::platform::posix {

// An open descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// errno as an error code.
[[nodiscard]] inline std::error_code system_error(int error) { return {error, std::system_category()}; }

// The port's open file over `fd`: reads and writes retried on EINTR, writes until every
// byte is written.
[[nodiscard]] std::unique_ptr<FileHandle> make_descriptor_file(Fd fd);

// The whole of the regular file `fd` (which it closes), mapped read-only and privately.
[[nodiscard]] FileResult<std::unique_ptr<MappedFile>> map_whole_file(Fd fd);

}  // namespace velumo::platform::posix
