#pragma once
// Handles and the file-system port's objects over them (ports/file_system.h): the owner of
// a handle, the open file, the read-only map. Errors are std::error_code of the system
// category with the Windows error code, whose message() is the system's text
// (FormatMessage) and whose condition is the portable one where there is one
// (ERROR_FILE_NOT_FOUND is std::errc::no_such_file_or_directory). Any thread; one handle's
// object on one thread at a time.
#include <windows.h>

#include <memory>
#include <system_error>
#include <utility>

#include "ports/file_system.h"

namespace velumo::platform::win {

// An open handle, closed with its owner. Both of the API's "no handle" values (NULL, and
// INVALID_HANDLE_VALUE from CreateFileW) count as none.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();
  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] explicit operator bool() const { return handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, nullptr); }

 private:
  HANDLE handle_ = nullptr;
};

// A Windows error code as an error code.
[[nodiscard]] inline std::error_code system_error(DWORD error) {
  return {static_cast<int>(error), std::system_category()};
}
// GetLastError() as an error code.
[[nodiscard]] inline std::error_code last_error() { return system_error(::GetLastError()); }

// The port's open file over `handle`: reads and writes of any length (the API takes at most
// 4 GiB a call), writes until every byte is written; with `append` each write goes to the
// end of the file as it is then. A handle that was written to is flushed when closed
// (FlushFileBuffers): Windows reports a cached write that fails later (a full network share,
// a removed disk) to nobody but a flush, so close() makes it the program's error.
[[nodiscard]] std::unique_ptr<FileHandle> make_handle_file(Handle handle, bool append);

// The whole of the regular file `handle` (which it closes), mapped read-only
// (CreateFileMappingW with PAGE_READONLY, MapViewOfFile with FILE_MAP_READ).
[[nodiscard]] FileResult<std::unique_ptr<MappedFile>> map_whole_file(Handle handle);

}  // namespace velumo::platform::win
