#pragma once
// A pool of worker threads for waiting work (HTTP, files, installs). Threads start as
// work arrives and no thread is idle, up to `max_threads`; they then stay until the pool
// is destroyed. Queued tasks run in order of arrival.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velumo {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned max_threads);
  ~WorkerPool();  // finishes queued tasks, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task (any thread); exceptions escaping it are swallowed (handlers answer
  // their own errors).
  void spawn(std::function<void()> task);

 private:
  void loop();
  const unsigned max_threads_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  unsigned idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace velumo
