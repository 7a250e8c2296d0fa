// post_to_main: tasks from any thread run on the main thread, in order, from the loop only.
#include "backends/windows/shell/win_main_loop.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "main_loop_pump.h"

namespace velumo::platform::win_shell {
namespace {

using fakes::pump_until;
using fakes::pump_waiting;

TEST(MainLoop, RunsTasksFromTheLoopNeverInsidePost) {
  pump_waiting();
  bool ran = false;
  post_to_main([&] { ran = true; });
  EXPECT_FALSE(ran);  // posted from the main thread itself: still later
  EXPECT_TRUE(pump_until([&] { return ran; }));
}

TEST(MainLoop, KeepsEachThreadsOrderAndRunsEverythingOnTheMainThread) {
  constexpr int kThreads = 4, kTasks = 500;
  const DWORD main_thread = GetCurrentThreadId();
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> done{0};
  bool elsewhere = false;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i)
        post_to_main([&, t, i] {
          if (GetCurrentThreadId() != main_thread) elsewhere = true;
          seen[t].push_back(i);
          ++done;
        });
    });
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(pump_until([&] { return done == kThreads * kTasks; }));
  EXPECT_FALSE(elsewhere);
  for (const auto& tasks : seen) {
    ASSERT_EQ(tasks.size(), std::size_t(kTasks));
    for (int i = 0; i < kTasks; ++i) EXPECT_EQ(tasks[i], i);
  }
}

TEST(MainLoop, ATaskThatOpensAModalLoopLetsTheLaterOnesRunInOrder) {
  std::vector<int> order;
  bool nested_done = false;
  post_to_main([&] {
    order.push_back(1);
    // As a dialog's modal loop would: dispatch until the later tasks have run.
    pump_until([&] { return order.size() == 3; });
    nested_done = true;
  });
  post_to_main([&] { order.push_back(2); });
  post_to_main([&] { order.push_back(3); });
  ASSERT_TRUE(pump_until([&] { return nested_done; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace velumo::platform::win_shell
