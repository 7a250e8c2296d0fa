#include "backends/windows/shell/single_instance.h"

#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {

SingleInstance::SingleInstance(std::string_view identifier) {
  // "Local\": the user's session. A backslash is the one character a name may not hold.
  std::wstring name = L"Local\\" + wide(identifier) + L".instance";
  for (std::size_t at = 6; at < name.size(); ++at)
    if (name[at] == L'\\') name[at] = L'_';
  mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
  another_ = mutex_ && GetLastError() == ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
  if (mutex_) CloseHandle(mutex_);
}

bool bring_forward(const std::wstring& class_name) {
  HWND window = FindWindowW(class_name.c_str(), nullptr);
  if (!window) return false;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

}  // namespace velumo::platform::win_shell
