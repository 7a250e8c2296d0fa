#pragma once
// Where work runs: waiting work on a lane's workers, UI work on the main loop. Each
// service is handed the lane its work belongs to (core/lanes.h).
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
