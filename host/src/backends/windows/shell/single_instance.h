#pragma once
// One instance per user session: two would share the data folder and its web storage. The
// first holds a named mutex for the identifier; a later start brings the running window
// forward (found by its window class) and ends before touching the data folder. Main thread.
#include <windows.h>

#include <string>
#include <string_view>

namespace velumo::platform::win_shell {

class SingleInstance {
 public:
  // Claims the instance for `identifier`. Without a mutex at all (the system refused one)
  // every start runs on its own.
  explicit SingleInstance(std::string_view identifier);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Whether another instance holds it.
  [[nodiscard]] bool another_runs() const { return another_; }

 private:
  HANDLE mutex_ = nullptr;
  bool another_ = false;
};

// Restores and raises the window of class `class_name`, if there is one; whether it was found.
bool bring_forward(const std::wstring& class_name);

}  // namespace velumo::platform::win_shell
