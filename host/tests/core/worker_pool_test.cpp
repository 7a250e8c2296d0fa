// The worker pool: every task runs, in order of arrival on one thread, tasks that wait on
// each other each get a thread up to the bound, a throwing task does not stop the pool,
// and destruction finishes the queue before it joins. Waits are bounded, so a fault fails
// the test instead of hanging it.
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velumo {
namespace {

using namespace std::chrono_literals;

// Counts arrivals; waits (bounded) for a number of them.
class Arrivals {
 public:
  void arrive() {
    std::lock_guard guard(lock_);
    ++arrived_;
    changed_.notify_all();
  }
  bool wait_for(int count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int arrived_ = 0;
};

TEST(WorkerPool, OneThreadRunsEveryTaskInOrderOfArrival) {
  std::mutex lock;
  std::vector<int> order;
  auto done = std::make_shared<Arrivals>();
  {
    WorkerPool pool(1);
    for (int i = 0; i < 200; ++i)
      pool.spawn([&, i, done] {
        std::lock_guard guard(lock);
        order.push_back(i);
        done->arrive();
      });
    ASSERT_TRUE(done->wait_for(200));
  }
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

// Three tasks that each wait for all three to have started finish only when the pool
// gives every one a thread of its own.
TEST(WorkerPool, TasksThatWaitOnEachOtherEachGetAThread) {
  auto started = std::make_shared<Arrivals>();
  auto finished = std::make_shared<Arrivals>();
  WorkerPool pool(3);
  for (int i = 0; i < 3; ++i)
    pool.spawn([started, finished] {
      started->arrive();
      if (started->wait_for(3)) finished->arrive();
    });
  EXPECT_TRUE(finished->wait_for(3));
}

TEST(WorkerPool, NeverRunsMoreThreadsThanItsBound) {
  std::atomic<int> running{0}, most{0};
  auto done = std::make_shared<Arrivals>();
  {
    WorkerPool pool(2);
    for (int i = 0; i < 20; ++i)
      pool.spawn([&, done] {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(2ms);
        --running;
        done->arrive();
      });
    ASSERT_TRUE(done->wait_for(20));
  }
  EXPECT_LE(most.load(), 2);
  EXPECT_GE(most.load(), 1);
}

TEST(WorkerPool, AThrowingTaskDoesNotStopTheWorker) {
  auto done = std::make_shared<Arrivals>();
  WorkerPool pool(1);
  pool.spawn([] { throw std::runtime_error("task failed"); });
  pool.spawn([] { throw 42; });
  pool.spawn([done] { done->arrive(); });
  EXPECT_TRUE(done->wait_for(1));
}

// Destruction runs what is still queued (behind a task that holds the only thread), then
// joins: nothing runs after the destructor returns.
TEST(WorkerPool, DestructionFinishesQueuedTasksThenJoins) {
  std::atomic<int> ran{0};
  auto first_started = std::make_shared<Arrivals>();
  {
    WorkerPool pool(1);
    pool.spawn([&, first_started] {
      first_started->arrive();
      std::this_thread::sleep_for(20ms);
      ++ran;
    });
    for (int i = 0; i < 5; ++i) pool.spawn([&] { ++ran; });
    ASSERT_TRUE(first_started->wait_for(1));
  }
  EXPECT_EQ(ran.load(), 6);
}

}  // namespace
}  // namespace velumo
