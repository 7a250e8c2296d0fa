#pragma once
// Where work runs: waiting work on a small worker pool, UI work on the main loop.
#include <functional>

namespace velumo {

class Executor {
 public:
  virtual ~Executor() = default;
  // Runs `task` on a worker thread. Tasks must not throw (they are wrapped anyway).
  virtual void spawn(std::function<void()> task) = 0;
  // Runs `task` on the main thread (the GTK main loop) soon. Callable from any thread.
  virtual void post_to_main(std::function<void()> task) = 0;
};

}  // namespace velumo
