#pragma once
// Shared ownership of objects that must be released on the main thread (COM objects of the
// web view, which lives in the main thread's single-threaded apartment), for callbacks that
// may be called, copied or dropped on any thread (bridge replies).
#include <memory>
#include <utility>

#include "backends/windows/shell/win_main_loop.h"

namespace velumo::platform::win_shell {

// `value` behind a shared_ptr whose last owner releases it on the main thread: at once when
// that owner is there, else through the main loop.
template <typename T>
std::shared_ptr<T> main_thread_owned(T value) {
  return std::shared_ptr<T>(new T(std::move(value)), [](T* owned) {
    if (on_main_thread()) {
      delete owned;
    } else {
      post_to_main([owned] { delete owned; });
    }
  });
}

}  // namespace velumo::platform::win_shell
