/*
 * Checks how a request to exit or restart becomes the end of the program, with a fake launcher
 * that records starts and exits. A request goes first to the loop's exit callback; if that
 * accepts, the rest waits for on_loop_ended, which runs the clean-up, starts the new instance for
 * a restart and returns the exit code. If the callback returns false, the controller does the same
 * work at once and exits through the launcher.
 */
#include "services/process/exit_controller.h"

#include <gtest/gtest.h>

#include "support/fake_launcher.h"

namespace velumo::process {
namespace {

using test::FakeLauncher;

struct Loop {
  bool running = true;
  std::vector<int> requests;
  // The callback reads `running` when it is called, so a test can end the loop after SetUp has
  // handed the callback over.
  ExitController::LoopExitRequest request() {
    return [this](int code) {
      if (!running) return false;
      requests.push_back(code);
      return true;
    };
  }
};

class ExitControllerTest : public ::testing::Test {
 protected:
  FakeLauncher launcher;
  ExitController exit{launcher, {"/opt/velumo/velumo", "a", "b"}};
  Loop loop;
  int cleanups = 0;
  void SetUp() override {
    exit.set_loop_exit_request(loop.request());
    exit.set_cleanup_hook([this] { ++cleanups; });
  }
};

TEST_F(ExitControllerTest, RestartThroughTheLoop) {
  exit.request_restart();
  EXPECT_EQ(loop.requests, std::vector<int>{kRestartExitCode});
  EXPECT_TRUE(launcher.spawned.empty());  // nothing happens before the loop has ended
  // The loop ended with the restart code, but the process reports 0.
  EXPECT_EQ(exit.on_loop_ended(kRestartExitCode), 0);
  ASSERT_EQ(launcher.spawned.size(), 1u);
  EXPECT_EQ(launcher.spawned[0].first, "/opt/velumo/velumo");
  EXPECT_EQ(launcher.spawned[0].second, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cleanups, 1);
  EXPECT_TRUE(launcher.exits.empty());
}

TEST_F(ExitControllerTest, ExitWithCodeDoesNotRestart) {
  // The restart code passed to request_exit is an ordinary exit code: only request_restart starts
  // a new instance.
  for (int code : {3, kRestartExitCode}) {
    exit.request_exit(code);
    EXPECT_EQ(exit.on_loop_ended(code), code);
  }
  EXPECT_EQ(loop.requests, (std::vector<int>{3, kRestartExitCode}));
  EXPECT_TRUE(launcher.spawned.empty());
  EXPECT_EQ(cleanups, 1);  // the clean-up runs once
}

TEST_F(ExitControllerTest, WindowCloseEndsWithZero) {
  EXPECT_EQ(exit.on_loop_ended(0), 0);
  EXPECT_TRUE(launcher.spawned.empty());
}

TEST_F(ExitControllerTest, LoopGoneFallsBackToEndingAtOnce) {
  loop.running = false;
  exit.request_exit(7);
  EXPECT_EQ(launcher.exits, std::vector<int>{7});
  EXPECT_EQ(cleanups, 1);

  FakeLauncher other;
  ExitController restart{other, {"/opt/velumo/velumo", "x"}};
  restart.set_loop_exit_request([](int) { return false; });
  restart.request_restart();
  EXPECT_EQ(other.exits, std::vector<int>{0});
  ASSERT_EQ(other.spawned.size(), 1u);
  EXPECT_EQ(other.spawned[0].second, std::vector<std::string>{"x"});
}

TEST_F(ExitControllerTest, UnknownExecutableSkipsTheNewInstance) {
  FakeLauncher unknown;
  // Cleared before the controller is built, since the path is read only in the constructor.
  unknown.exe.reset();
  ExitController restart{unknown, {"/opt/velumo/velumo"}};
  restart.set_loop_exit_request([](int) { return true; });
  restart.request_restart();
  EXPECT_EQ(restart.on_loop_ended(kRestartExitCode), 0);
  EXPECT_TRUE(unknown.spawned.empty());
}

// A package tool replaces the file while the program runs: from then on the link to the
// running executable reads "<path> (deleted)". The path taken at start-up is the one the
// new version was installed at.
TEST_F(ExitControllerTest, ExecutablePathIsResolvedAtStartUpOnly) {
  launcher.exe = std::filesystem::path("/opt/velumo/velumo (deleted)");
  exit.request_restart();
  EXPECT_EQ(exit.on_loop_ended(kRestartExitCode), 0);
  // A second restart on the same controller, without the loop, must reuse the stored path: two
  // starts, one query.
  exit.restart_process();
  EXPECT_EQ(launcher.exe_queries, 1);
  ASSERT_EQ(launcher.spawned.size(), 2u);
  EXPECT_EQ(launcher.spawned.at(0).first, "/opt/velumo/velumo");
  EXPECT_EQ(launcher.spawned.at(1).first, "/opt/velumo/velumo");
}

}  // namespace
}  // namespace velumo::process
