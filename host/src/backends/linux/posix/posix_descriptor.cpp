/*
 * Implements the file port's open file and read-only map on POSIX calls. Ownership of a descriptor
 * moves with Fd: an open file keeps it until closed or destroyed, while mapping needs it only for
 * the call. Failed calls return errno as an error code.
 */
#include "backends/linux/posix/posix_descriptor.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velumo::platform::posix {
namespace {

class DescriptorFile final : public FileHandle {
 public:
  explicit DescriptorFile(Fd fd) : fd_(std::move(fd)) {}

  // May return fewer bytes than asked for; 0 for a non-empty buffer means end of file.
  FileResult<std::size_t> read(std::span<std::uint8_t> into) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), into.data(), into.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::unexpected(system_error(errno));
    }
  }

  FileResult<void> write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(system_error(errno));
      }
      // A write may be partial: if 4 of 10 bytes were taken, the next round offers the remaining
      // 6.
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

  FileResult<void> close() override {
    // Released first, so that the destructor does not close the same number again, which may by
    // then belong to another file.
    const int fd = fd_.release();
    // After EINTR the descriptor is closed all the same (Linux): nothing to retry.
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(system_error(errno));
    return {};
  }

 private:
  Fd fd_;
};

class PrivateMap final : public MappedFile {
 public:
  PrivateMap(void* data, std::size_t size) : data_(data), size_(size) {}
  ~PrivateMap() override {
    if (data_) ::munmap(data_, size_);
  }
  PrivateMap(const PrivateMap&) = delete;
  PrivateMap& operator=(const PrivateMap&) = delete;
  std::span<const std::uint8_t> bytes() const override {
    if (!data_) return {};
    return {static_cast<const std::uint8_t*>(data_), size_};
  }

 private:
  void* data_;
  std::size_t size_;
};

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this check, a self-move would close the descriptor and keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<FileHandle> make_descriptor_file(Fd fd) { return std::make_unique<DescriptorFile>(std::move(fd)); }

// `fd` closes on return, on errors too; the mapping outlives it and lasts until PrivateMap unmaps
// it.
FileResult<std::unique_ptr<MappedFile>> map_whole_file(Fd fd) {
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(system_error(errno));
  // mmap refuses a length of 0: an empty file has no bytes to map.
  if (st.st_size == 0) return std::make_unique<PrivateMap>(nullptr, 0);
  const auto size = static_cast<std::size_t>(st.st_size);
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (data == MAP_FAILED) return std::unexpected(system_error(errno));
  return std::make_unique<PrivateMap>(data, size);
}

}  // namespace velumo::platform::posix
