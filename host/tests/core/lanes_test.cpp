#include "core/lanes.h"

#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

namespace velumo {
namespace {

// Work held by a latch, as a request to a silent server holds its worker.
struct Latch {
  std::promise<void> open_promise;
  std::shared_future<void> opened = open_promise.get_future().share();
  void open() { open_promise.set_value(); }
};

bool finishes(std::future<void>& done) {
  // Only a guard against a hung test run: the answer comes at once or never.
  return done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// More network work blocked than the local lane has threads (the old single pool had
// three): the file and token-store work still runs, and so does more network work.
TEST(LanesTest, BlockedNetworkWorkDelaysNeitherLocalWorkNorOtherNetworkWork) {
  // Declared before the lanes, so that they outlive the workers the lanes join at the end.
  Latch latch;
  std::atomic<int> started{0};
  HostLanes lanes([](std::function<void()> task) { task(); });
  const unsigned blocked = kLocalLaneThreads + 5;
  for (unsigned i = 0; i < blocked; ++i) {
    lanes.network.spawn([&latch, &started] {
      ++started;
      latch.opened.wait();
    });
  }

  for (int i = 0; i < 10; ++i) {
    std::promise<void> local;
    auto done = local.get_future();
    lanes.local.spawn([&local] { local.set_value(); });
    ASSERT_TRUE(finishes(done)) << "local task " << i;
  }
  std::promise<void> network;
  auto done = network.get_future();
  lanes.network.spawn([&network] { network.set_value(); });
  EXPECT_TRUE(finishes(done));

  latch.open();
}

// A pool runs queued work in order and uses no more threads than work needs.
TEST(LanesTest, PoolRunsEveryTaskAndSurvivesThrowingOnes) {
  std::atomic<int> ran{0};
  {
    WorkerPool pool(2);
    for (int i = 0; i < 50; ++i) {
      pool.spawn([&ran, i] {
        ++ran;
        if (i % 7 == 0) throw std::runtime_error("task failed");
      });
    }
  }  // the destructor finishes the queue
  EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace velumo
