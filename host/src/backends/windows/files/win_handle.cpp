#include "backends/windows/files/win_handle.h"

#include <algorithm>
#include <cstdint>

namespace velumo::platform::win {
namespace {

// ReadFile and WriteFile take a DWORD count: larger spans go in pieces of 1 GiB.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;

class WindowsFile final : public FileHandle {
 public:
  WindowsFile(Handle handle, bool append) : handle_(std::move(handle)), append_(append) {}

  FileResult<std::size_t> read(std::span<std::uint8_t> into) override {
    if (!handle_) return std::unexpected(system_error(ERROR_INVALID_HANDLE));
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min(into.size(), kMostPerCall));
    if (!::ReadFile(handle_.get(), into.data(), wanted, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) return std::size_t{0};
      return std::unexpected(system_error(error));
    }
    return std::size_t{got};
  }

  FileResult<void> write(std::span<const std::uint8_t> bytes) override {
    if (!handle_) return std::unexpected(system_error(ERROR_INVALID_HANDLE));
    while (!bytes.empty()) {
      DWORD written = 0;
      const auto count = static_cast<DWORD>(std::min(bytes.size(), kMostPerCall));
      // Both offsets all ones: "to the end of the file", decided by the file system at the
      // moment of the write, as O_APPEND does (WriteFile's documentation).
      OVERLAPPED at_end{};
      at_end.Offset = 0xFFFFFFFF;
      at_end.OffsetHigh = 0xFFFFFFFF;
      if (!::WriteFile(handle_.get(), bytes.data(), count, &written, append_ ? &at_end : nullptr))
        return std::unexpected(last_error());
      // A disk file takes every byte or fails; nothing written would loop for ever.
      if (written == 0) return std::unexpected(system_error(ERROR_WRITE_FAULT));
      written_ = true;
      bytes = bytes.subspan(written);
    }
    return {};
  }

  FileResult<void> close() override {
    if (!handle_) return std::unexpected(system_error(ERROR_INVALID_HANDLE));
    const bool flushed = !written_ || ::FlushFileBuffers(handle_.get());
    const DWORD flush_error = flushed ? ERROR_SUCCESS : ::GetLastError();
    const bool closed = ::CloseHandle(handle_.release());
    if (!flushed) return std::unexpected(system_error(flush_error));
    if (!closed) return std::unexpected(last_error());
    return {};
  }

 private:
  Handle handle_;
  const bool append_;
  bool written_ = false;
};

class ReadOnlyView final : public MappedFile {
 public:
  ReadOnlyView(const void* data, std::size_t size) : data_(data), size_(size) {}
  ~ReadOnlyView() override {
    if (data_) ::UnmapViewOfFile(data_);
  }
  ReadOnlyView(const ReadOnlyView&) = delete;
  ReadOnlyView& operator=(const ReadOnlyView&) = delete;
  std::span<const std::uint8_t> bytes() const override {
    if (!data_) return {};
    return {static_cast<const std::uint8_t*>(data_), size_};
  }

 private:
  const void* data_;
  std::size_t size_;
};

}  // namespace

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    if (handle_) ::CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Handle::~Handle() {
  if (handle_) ::CloseHandle(handle_);
}

std::unique_ptr<FileHandle> make_handle_file(Handle handle, bool append) {
  return std::make_unique<WindowsFile>(std::move(handle), append);
}

FileResult<std::unique_ptr<MappedFile>> map_whole_file(Handle handle) {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle.get(), &size)) return std::unexpected(last_error());
  // A mapping of an empty file fails (ERROR_FILE_INVALID): it has no bytes to map.
  if (size.QuadPart == 0) return std::make_unique<ReadOnlyView>(nullptr, 0);
  const Handle mapping(::CreateFileMappingW(handle.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return std::unexpected(last_error());
  // The view keeps the mapping and the file open; both handles close here.
  const void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
  if (!view) return std::unexpected(last_error());
  return std::make_unique<ReadOnlyView>(view, static_cast<std::size_t>(size.QuadPart));
}

}  // namespace velumo::platform::win
