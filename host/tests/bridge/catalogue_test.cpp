// The program's own registry against the gate: app::HostServices built as the program
// builds it, with every port a fake (support/program.h). Each operation is declared once,
// in its service's table with its access; these checks hold the rest to it: no refused
// operation is answered, every answered one is open exactly as its access says, and the
// permission list is nothing but the registry's rows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bridge/gate.h"
#include "bridge/permissions.h"
#include "support/program.h"
#include "support/invoke_key.h"

namespace velumo::bridge {
namespace {

using test::kInvokeKey;
constexpr const char* kOrigin = "velumo://localhost";

class ProgramRegistry : public ::testing::Test {
 protected:
  test::Program program;
  const OperationRegistry& operations = program.operations();
  const PermissionList list = build_permission_list(operations);
  const Gate gate{kInvokeKey, kOrigin, list};

  GateVerdict call(const std::string& operation, const char* page, const char* window) const {
    return gate.check({kInvokeKey, operation, page, window, "main"});
  }
};

TEST_F(ProgramRegistry, NoRefusedOperationIsAnswered) {
  ASSERT_FALSE(operations.empty());
  std::set<std::string_view> seen;
  for (std::string_view name : refused_operations()) {
    EXPECT_TRUE(seen.insert(name).second) << name << " is refused twice";
    EXPECT_FALSE(operations.contains(name)) << name << " is refused, yet a service answers it";
  }
}

TEST_F(ProgramRegistry, EveryOperationHasAHandlerAndOneAccess) {
  for (const auto& [name, operation] : operations) {
    EXPECT_TRUE(static_cast<bool>(operation.handler)) << name;
    EXPECT_TRUE(operation.access == Access::App || operation.access == Access::AppPageOnly) << name;
  }
}

// The list holds exactly the registry's rows: App ones granted to the window "main" of
// local content, AppPageOnly ones in the gate's own set and nowhere else.
TEST_F(ProgramRegistry, ThePermissionListIsTheRegistrysRows) {
  std::set<std::string, std::less<>> app, app_page_only;
  for (const auto& [name, operation] : operations)
    (operation.access == Access::App ? app : app_page_only).insert(name);
  EXPECT_FALSE(app_page_only.empty());
  EXPECT_EQ(list.app_page_only, app_page_only);
  std::set<std::string, std::less<>> granted;
  for (const auto& [name, grants] : list.allowed) granted.insert(name);
  EXPECT_EQ(granted, app);
  EXPECT_TRUE(list.denied.empty());
}

// What the gate enforces for each registered operation: the app's page in "main" passes,
// another window or a page of another origin hears "not allowed by ACL", never "not found".
TEST_F(ProgramRegistry, TheGateOpensEachOperationToTheAppPageInMainOnly) {
  for (const auto& [name, operation] : operations) {
    EXPECT_EQ(call(name, "velumo://localhost/", "main").kind, GateVerdict::Kind::Pass) << name;
    for (const auto& [page, window] : {std::pair{"velumo://localhost/", "other"}, std::pair{"https://evil.example/", "main"}}) {
      const GateVerdict v = call(name, page, window);
      EXPECT_EQ(v.kind, GateVerdict::Kind::Refuse) << name << " from " << page << " in " << window;
      EXPECT_EQ(v.error, "Command " + name + " not allowed by ACL") << name << " from " << page << " in " << window;
    }
  }
}

TEST_F(ProgramRegistry, RefusedOperationsAreNotAllowedAndUnknownOnesBelongToNoService) {
  for (std::string_view name : refused_operations())
    EXPECT_EQ(call(std::string(name), "velumo://localhost/", "main").error,
              "Command " + std::string(name) + " not allowed by ACL");
  for (const char* name : {"fooBar", "getname", "rememberToken "})
    EXPECT_EQ(call(name, "velumo://localhost/", "main").error, std::string("Command ") + name + " not found");
}

}  // namespace
}  // namespace velumo::bridge
