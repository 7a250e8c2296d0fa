#pragma once
// Starting a Windows process with exactly the handles it is meant to have. CreateProcessW
// with bInheritHandles passes on every inheritable handle of this process (and the C
// runtime's files are inheritable by default); a handle list (PROC_THREAD_ATTRIBUTE_
// HANDLE_LIST) limits that to the standard handles given here. Without any, nothing is
// inherited at all. Any thread.
#include <windows.h>

#include <string>

#include "core/result.h"

namespace velumo::platform {

// Owns one kernel handle.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~OwnedHandle() { reset(); }
  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] explicit operator bool() const { return handle_ != nullptr; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (handle_) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

// The standard handles a new process gets; null ones it does not get.
struct ChildHandles {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

struct ChildProcess {
  OwnedHandle process;
  OwnedHandle thread;
};

// Starts `application` (a full path: no search, so no other program of the same name can
// run in its place) with `command_line` (windows_command_line), this process's environment
// and working folder, and `handles` as its standard handles (inheritable copies are made
// for it and closed again here). `flags` are CreateProcessW's creation flags.
// Error: the system's text (system_error_text).
[[nodiscard]] Result<ChildProcess> start_child_process(const std::wstring& application, std::wstring command_line,
                                                       const ChildHandles& handles, DWORD flags);

}  // namespace velumo::platform
