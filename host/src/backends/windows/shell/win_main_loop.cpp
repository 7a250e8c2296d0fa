#include "backends/windows/shell/win_main_loop.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

namespace velumo::platform {
namespace {

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr wchar_t kWakeClass[] = L"VelumoMainLoopWake";

std::mutex g_tasks_lock;
std::deque<std::function<void()>> g_tasks;  // guarded by g_tasks_lock
bool g_wake_pending = false;                // guarded by g_tasks_lock: a wake message is on its way
HWND g_wake_window = nullptr;               // set once on the main thread, before anything is drained
std::atomic<DWORD> g_main_thread{0};

// Any thread, with g_tasks_lock held: asks the loop to drain the queue, unless a wake is on
// its way already.
void wake_locked() {
  if (g_wake_pending || !g_wake_window || g_tasks.empty()) return;
  // A full message queue (10 000 messages) refuses; the next post tries again.
  g_wake_pending = PostMessageW(g_wake_window, kWakeMessage, 0, 0) != FALSE;
}

// Runs the tasks that were waiting when the wake arrived, one at a time and in order. While
// tasks wait behind the one running, a wake stays posted: a task that opens a modal loop (a
// dialog's, a menu's) lets that loop run the later ones, and popping one at a time keeps the
// order either way. Tasks posted meanwhile wait for the next wake, so one drain does a
// bounded amount of work.
void drain() {
  std::size_t waiting;
  {
    std::lock_guard lock(g_tasks_lock);
    g_wake_pending = false;
    waiting = g_tasks.size();
  }
  for (; waiting > 0; --waiting) {
    std::function<void()> task;
    {
      std::lock_guard lock(g_tasks_lock);
      if (g_tasks.empty()) break;
      task = std::move(g_tasks.front());
      g_tasks.pop_front();
      wake_locked();
    }
    // No exception may unwind through the system's frames of the message loop.
    [&task]() noexcept { task(); }();
  }
  std::lock_guard lock(g_tasks_lock);
  wake_locked();
}

LRESULT CALLBACK wake_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kWakeMessage) {
    drain();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void post_to_main(std::function<void()> task) {
  std::lock_guard lock(g_tasks_lock);
  g_tasks.push_back(std::move(task));
  wake_locked();
}

}  // namespace velumo::platform

namespace velumo::platform::win_shell {

bool start_main_loop() {
  if (g_wake_window) return true;
  g_main_thread = GetCurrentThreadId();
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = wake_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = kWakeClass;
  if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  HWND window = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
  if (!window) return false;
  std::lock_guard lock(g_tasks_lock);
  g_wake_window = window;
  wake_locked();  // what was posted before the loop existed
  return true;
}

bool on_main_thread() {
  const DWORD main = g_main_thread.load();
  return main != 0 && GetCurrentThreadId() == main;
}

int run_main_loop() {
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return got == 0 ? static_cast<int>(message.wParam) : 1;
}

void end_main_loop(int status) { PostQuitMessage(status); }

}  // namespace velumo::platform::win_shell
