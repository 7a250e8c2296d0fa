#include "services/updater/file_out.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sodium.h>

namespace velumo::updater {

std::string file_error(const char* what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

Result<FileOut> FileOut::create(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fail(file_error("failed to create", path, errno));
  return FileOut(path, fd);
}

FileOut::FileOut(FileOut&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }

FileOut::~FileOut() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> FileOut::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return fail(file_error("failed to write", path_, EBADF));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(file_error("failed to write", path_, errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> FileOut::close() {
  const int fd = fd_;
  fd_ = -1;
  // Some file systems report a failed write only here.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(file_error("failed to write", path_, errno));
  return {};
}

Result<void> make_folders(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return fail("failed to create " + path.string() + ": " + ec.message());
  return {};
}

namespace {

std::string random_suffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (sodium_init() < 0) {
    // Without an entropy source randombytes aborts; nothing better can be done here.
  }
  std::string out;
  for (int i = 0; i < 6; ++i) out += kChars[randombytes_uniform(62)];
  return out;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::filesystem::path> make_private_folder(const std::filesystem::path& parent, const std::string& prefix) {
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto folder = parent / (prefix + random_suffix());
    // create_directory reports false for an existing path: a new name is drawn, so a
    // folder (or link) planted under a predictable name is never used.
    if (std::filesystem::create_directory(folder, ec)) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                   ec);
      return folder;
    }
    if (ec) return fail("failed to create " + folder.string() + ": " + ec.message());
  }
  return fail("failed to create a temporary folder for the update");
}

Result<void> place_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return {};
  FdCloser in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return fail(file_error("failed to read", from, errno));
  VELUMO_TRY(out, FileOut::create(to));
  std::vector<std::uint8_t> buffer(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(file_error("failed to read", from, errno));
    }
    if (n == 0) break;
    VELUMO_TRY_VOID(out.write(std::span(buffer.data(), static_cast<std::size_t>(n))));
  }
  return out.close();
}

}  // namespace velumo::updater
