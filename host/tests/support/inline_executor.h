#pragma once
// An Executor without threads, for unit tests and fuzz targets: spawned work runs at once
// on the calling thread (or waits for run_held() while `hold` is set), and work posted to
// the main thread runs at once too.
#include <functional>
#include <utility>
#include <vector>

#include "core/executor.h"

namespace velumo::test {

// Runs spawned work at once on the calling thread, or keeps it while `hold` is set until
// run_held() (work that is still waiting, as on a worker blocked by a silent server).
class InlineExecutor : public Executor {
 public:
  void spawn(std::function<void()> task) override {
    if (hold) {
      held.push_back(std::move(task));
    } else {
      task();
    }
  }
  void post_to_main(std::function<void()> task) override { task(); }
  void run_held() {
    hold = false;
    auto tasks = std::move(held);
    held.clear();
    for (auto& task : tasks) task();
  }
  bool hold = false;
  std::vector<std::function<void()>> held;
};

}  // namespace velumo::test
