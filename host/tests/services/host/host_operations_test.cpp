// The operations the host answers itself: the token store over a recording secret store,
// and closeResource.
#include "services/host/host_operations.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bridge/resource_table.h"

namespace velumo::host {
namespace {

using namespace bridge;

using nlohmann::json;

// Keeps one token in memory; a scripted failure answers the next call instead.
class MemorySecrets : public platform::SecretStore {
 public:
  // Public, so a test can seed or inspect the kept token without going through the operations
  // under test.
  std::optional<std::string> token;
  // Good for one call: std::exchange empties it as it is reported, and the call after that works
  // normally.
  std::optional<std::string> failure;
  // Each method records its name before it looks at the failure, so a call that fails still counts
  // as one that reached the store.
  std::vector<std::string> calls;

  // The failure returns before the assignment, so a failed remember leaves the earlier token in
  // place.
  Result<void> remember(const std::string& value) override {
    calls.push_back("remember");
    if (failure) return fail(*std::exchange(failure, std::nullopt));
    token = value;
    return {};
  }
  // Two kinds of nothing must stay apart: an error, and a success that holds no token. The page
  // sees the second as null.
  Result<std::optional<std::string>> recall() override {
    calls.push_back("recall");
    if (failure) return fail(*std::exchange(failure, std::nullopt));
    return token;
  }
  Result<void> forget() override {
    calls.push_back("forget");
    if (failure) return fail(*std::exchange(failure, std::nullopt));
    token.reset();
    return {};
  }
};

// Keeps spawned work until run(), as a busy worker would.
class HeldExecutor : public Executor {
 public:
  std::deque<std::function<void()>> tasks;
  void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  // Runs at once on the caller, so whatever a task posts back has happened by the time run()
  // returns, and the tests need no second queue.
  void post_to_main(std::function<void()> task) override { task(); }
  // Each task is moved out and removed before it runs, so a task may spawn more work without
  // disturbing the queue; the loop goes on until that work is done too.
  void run() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
};

void add(OperationRegistry& registry, OperationRows rows) {
  for (auto& [name, operation] : rows) registry.emplace(std::move(name), std::move(operation));
}

// "answered" tells an operation that failed from one that never replied, since "ok" is false in
// both cases.
struct Answer {
  bool answered = false;
  bool ok = false;
  std::string payload;  // JSON text or error text
};

// Holds the operations in a registry and calls them by name, as a request would. The store, the
// executor and the resource table live for the whole test, so successive calls see each other's
// effects, and a test can look at the store behind the operations' back.
class HostOperations : public ::testing::Test {
 protected:
  std::shared_ptr<MemorySecrets> secrets = std::make_shared<MemorySecrets>();
  // Declared before the registry and therefore destroyed after it, so the handlers never outlive
  // the executor they spawn onto.
  HeldExecutor executor;
  std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
  OperationRegistry registry;

  void SetUp() override {
    add(registry, token_store_operations(executor, secrets));
    add(registry, app_info_operations(AppInfo{"Velumo", "1.2.3", "cz.qov.velumo", "2.44", std::nullopt}));
  }

  // Calls `operation` and lets the workers run.
  Answer call(const std::string& operation, json args = json::object()) {
    // Shared with the responder, which may be kept inside a queued task. If no reply comes, the
    // answer keeps its defaults and the test sees answered == false.
    auto answer = std::make_shared<Answer>();
    InvokeRequest request;
    request.operation = operation;
    request.args = std::move(args);
    request.resources = resources;
    registry.at(operation).handler(std::move(request), Responder([answer](bool ok, std::string payload) {
                             *answer = Answer{true, ok, std::move(payload)};
                           }));
    // The token operations touch the store only here; without this step their answers would still
    // be pending.
    executor.run();
    return *answer;
  }
};

// The steps run in order against one store, so each expected payload depends on the steps before
// it.
TEST_F(HostOperations, TokenStoreKeepsReadsAndForgetsOneToken) {
  struct Step {
    const char* operation;
    json args;
    bool ok;
    const char* payload;
  };
  const Step steps[] = {
      {"recallToken", json::object(), true, "null"},  // nothing kept yet
      {"rememberToken", {{"token", "abc.def"}}, true, "null"},
      {"recallToken", json::object(), true, "\"abc.def\""},
      {"rememberToken", {{"token", "second"}}, true, "null"},  // replaces the first
      {"recallToken", json::object(), true, "\"second\""},
      {"forgetToken", json::object(), true, "null"},
      {"recallToken", json::object(), true, "null"},
      {"forgetToken", json::object(), true, "null"},  // forgetting nothing succeeds
  };
  for (const Step& step : steps) {
    const Answer answer = call(step.operation, step.args);
    ASSERT_TRUE(answer.answered) << step.operation;
    EXPECT_EQ(answer.ok, step.ok) << step.operation;
    EXPECT_EQ(answer.payload, step.payload) << step.operation;
  }
}

TEST_F(HostOperations, TokenStoreErrorsReachThePageAndChangeNothing) {
  secrets->token = "kept";
  // The first two rows fail on their arguments and must not reach the store; the others reach it
  // and carry its error text to the page unchanged.
  const struct {
    const char* operation;
    json args;
    const char* error;
    bool store_asked;
  } cases[] = {
      {"rememberToken", json::object(), "command rememberToken missing required key token", false},
      {"rememberToken", {{"token", 5}}, "invalid args `token` for command `rememberToken`: invalid type: integer `5`, expected a string", false},
      {"rememberToken", {{"token", "x"}}, "Secret Service unavailable", true},
      {"recallToken", json::object(), "Secret Service unavailable", true},
      {"forgetToken", json::object(), "Secret Service unavailable", true},
  };
  for (const auto& c : cases) {
    secrets->calls.clear();
    // Set only where the store will be asked. In the argument rows nothing would use the failure
    // up, and it would spill into a later row.
    if (c.store_asked) secrets->failure = "Secret Service unavailable";
    const Answer answer = call(c.operation, c.args);
    ASSERT_TRUE(answer.answered) << c.operation;
    EXPECT_FALSE(answer.ok) << c.operation;
    EXPECT_EQ(answer.payload, c.error) << c.operation;
    // The list is cleared for each row, so the count covers this call alone.
    EXPECT_EQ(secrets->calls.size(), c.store_asked ? 1u : 0u) << c.operation;
    EXPECT_EQ(secrets->token, "kept") << c.operation;
  }
}

// The Secret Service blocks on D-Bus: the calling (main) thread only queues the work.
TEST_F(HostOperations, TheSecretStoreIsAskedOnAWorkerOnly) {
  for (const char* operation : {"rememberToken", "recallToken", "forgetToken"}) {
    auto answered = std::make_shared<bool>(false);
    InvokeRequest request;
    request.operation = operation;
    // One request serves all three operations; only rememberToken needs the token.
    request.args = {{"token", "t"}};
    // The handler is called directly because call() would run the queue before the test could look
    // at the state in between.
    registry.at(operation).handler(std::move(request), Responder([answered](bool, std::string) { *answered = true; }));
    EXPECT_TRUE(secrets->calls.empty()) << operation;
    EXPECT_FALSE(*answered) << operation;
    executor.run();
    EXPECT_EQ(secrets->calls.size(), 1u) << operation;
    EXPECT_TRUE(*answered) << operation;
    secrets->calls.clear();
  }
}

// A throwing store still answers the call (no promise left pending).
TEST_F(HostOperations, AnExceptionInTheStoreAnswersWithItsText) {
  // The override is private, but the operations call it through the SecretStore interface, where
  // access is checked against the base class.
  class Throwing : public MemorySecrets {
    Result<std::optional<std::string>> recall() override { throw std::runtime_error("D-Bus went away"); }
  };
  OperationRegistry throwing;
  add(throwing, token_store_operations(executor, std::make_shared<Throwing>()));
  // Replaces the rows made in SetUp, so that call() reaches the throwing store; the executor stays
  // the same one, which call() drains.
  registry = std::move(throwing);
  const Answer answer = call("recallToken");
  EXPECT_TRUE(answer.answered);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "D-Bus went away");
}

TEST_F(HostOperations, CloseResourceTakesTheHandleOnce) {
  // The table accepts an object of any type, and closeResource needs only its number, so a plain
  // int will do.
  const std::uint32_t rid = resources->add(std::make_shared<int>(7));
  const Answer first = call("closeResource", {{"rid", rid}});
  EXPECT_TRUE(first.ok) << first.payload;
  // The first call removed the entry, so the same number now gets the table's text for an unknown
  // handle.
  const Answer again = call("closeResource", {{"rid", rid}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.payload, ResourceTable::invalid_text(rid));
}

// Payloads are JSON text, hence the quotes around strings and the bare null and false.
TEST_F(HostOperations, ApplicationFacts) {
  EXPECT_EQ(call("getName").payload, "\"Velumo\"");
  EXPECT_EQ(call("getVersion").payload, "\"1.2.3\"");
  EXPECT_EQ(call("getInstallerKind").payload, "null");
  EXPECT_EQ(call("supportsMultipleWindows").payload, "false") << "window creation is refused";
  // SetUp leaves the installer kind empty, which gives null; this second registry has it set, to
  // show that the value is passed on.
  OperationRegistry packaged;
  add(packaged, app_info_operations(AppInfo{"Velumo", "1.2.3", "cz.qov.velumo", "2.44", "deb"}));
  registry = std::move(packaged);
  EXPECT_EQ(call("getInstallerKind").payload, "\"deb\"");
}

}  // namespace
}  // namespace velumo::host
