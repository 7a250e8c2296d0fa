#include "core/worker_pool.h"

#include <algorithm>
#include <cstdio>

namespace velumo {

WorkerPool::WorkerPool(unsigned max_threads) : max_threads_(std::max(1u, max_threads)) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(task));
    // A new thread only when every running one is busy: tasks waiting in the queue are
    // then never behind a task that blocks, until the bound is reached.
    if (idle_ < queue_.size() && threads_.size() < max_threads_) {
      threads_.emplace_back([this] { loop(); });
      return;
    }
  }
  wake_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(lock_);
      ++idle_;
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Keeps the thread alive for the next task. Service work never gets here with an
    // exception (bridge::guarded answers it); this only catches what other callers leak.
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velumo: worker task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "velumo: worker task failed\n");
    }
  }
}

}  // namespace velumo
