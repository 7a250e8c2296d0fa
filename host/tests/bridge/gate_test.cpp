/*
 * Checks the verdicts a Gate gives from a key, an operation, a page address and a window, without
 * running any handler. A wrong key drops the call; otherwise the permission list decides between
 * Pass and Refuse, and the error text separates known operations that are closed to the caller
 * from unknown names. Tests of the program's own rules build the list from its registry, while the
 * others add a denial or a remote grant by hand. The last test checks the list builder itself, on
 * which the gate's answers rest.
 */
#include "bridge/gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/permissions.h"
#include "support/program.h"
#include "support/invoke_key.h"

namespace velumo::bridge {
namespace {

using test::kInvokeKey;

// The program's list: built from the operations its services register.
PermissionList program_list() {
  // The program exists only while the list is built and is destroyed on return, so the list must
  // not depend on the registry staying alive.
  const test::Program program;
  return build_permission_list(program.operations());
}

// One call and the verdict expected for it. The error is compared for passing rows too, where it
// must be empty.
struct GateCase {
  const char* operation;
  const char* page_url;
  const char* window;
  GateVerdict::Kind kind;
  const char* error;
};

TEST(Gate, DecidesInTheFixedOrder) {
  const PermissionList list = program_list();
  const Gate gate(kInvokeKey, "velumo://localhost", list);
  using K = GateVerdict::Kind;
  const GateCase cases[] = {
      {"showSaveDialog", "velumo://localhost/", "main", K::Pass, ""},
      {"writeBinaryFile", "velumo://localhost/index.html", "main", K::Pass, ""},
      {"checkForUpdate", "velumo://localhost", "main", K::Pass, ""},
      {"getVersion", "velumo://localhost/", "main", K::Pass, ""},
      {"imageNew", "velumo://localhost/", "main", K::Pass, ""},   // granted; may have no handler yet
      {"rememberToken", "velumo://localhost/", "main", K::Pass, ""},
      // The clipboard, notices and the file manager: the program's own page in its window only.
      {"copyImageToClipboard", "velumo://localhost/", "main", K::Pass, ""},
      {"notify", "velumo://localhost/index.html", "main", K::Pass, ""},
      {"copyImageToClipboard", "https://evil.example/", "main", K::Refuse, "Command copyImageToClipboard not allowed by ACL"},
      {"notify", "velumo://localhost.evil.example/", "main", K::Refuse, "Command notify not allowed by ACL"},
      {"notify", "velumo://localhost/", "other", K::Refuse, "Command notify not allowed by ACL"},
      // Showing the saved file in the file manager: the same.
      {"showSavedFile", "velumo://localhost/", "main", K::Pass, ""},
      {"showSavedFile", "https://evil.example/", "main", K::Refuse, "Command showSavedFile not allowed by ACL"},
      {"showSavedFile", "velumo://localhost/", "other", K::Refuse, "Command showSavedFile not allowed by ACL"},
      // Refused operations of the services and the shell.
      {"setTitle", "velumo://localhost/", "main", K::Refuse, "Command setTitle not allowed by ACL"},
      {"print", "velumo://localhost/", "main", K::Refuse, "Command print not allowed by ACL"},
      {"remove", "velumo://localhost/", "main", K::Refuse, "Command remove not allowed by ACL"},
      {"writeTextFile", "velumo://localhost/", "main", K::Refuse, "Command writeTextFile not allowed by ACL"},
      {"showConfirmDialog", "velumo://localhost/", "main", K::Refuse, "Command showConfirmDialog not allowed by ACL"},
      // Unknown operations belong to no service.
      {"fooBar", "velumo://localhost/", "main", K::Refuse, "Command fooBar not found"},
      {"", "velumo://localhost/", "main", K::Refuse, "Command  not found"},
      // A remote page: no local grant matches, the token store is closed to it too.
      {"showSaveDialog", "https://evil.example/", "main", K::Refuse, "Command showSaveDialog not allowed by ACL"},
      {"recallToken", "https://evil.example/", "main", K::Refuse, "Command recallToken not allowed by ACL"},
      {"getName", "velumo://localhost.evil.example/", "main", K::Refuse, "Command getName not allowed by ACL"},
      // Another window label matches no grant.
      {"showSaveDialog", "velumo://localhost/", "other", K::Refuse, "Command showSaveDialog not allowed by ACL"},
  };
  for (const auto& c : cases) {
    // The key is right in every row, so no row can end in Drop; the page, the window and the
    // operation alone decide.
    GateVerdict v = gate.check({kInvokeKey, c.operation, c.page_url, c.window, "main"});
    EXPECT_EQ(v.kind, c.kind) << c.operation << " from " << c.page_url;
    EXPECT_EQ(v.error, c.error) << c.operation << " from " << c.page_url;
  }
}

// No page outside the app-local origin passes the gate with any operation the program
// registers or refuses, even with the right key.
TEST(Gate, RefusesEveryOperationToPagesOfOtherOrigins) {
  const test::Program program;
  const PermissionList list = build_permission_list(program.operations());
  const Gate gate(kInvokeKey, "velumo://localhost", list);
  // Registered and refused names go into one list because both must give the same text to a
  // foreign page. A name in neither group would be answered "not found" and break the comparison
  // below.
  std::vector<std::string> operations;
  for (const auto& [name, operation] : program.operations()) operations.push_back(name);
  for (std::string_view name : refused_operations()) operations.emplace_back(name);
  // The pages differ from the app's origin in different ways: another scheme with the same host,
  // another host with the same scheme, a host that merely begins with "localhost", and addresses
  // with no host at all, down to the empty one.
  for (const char* page : {"https://localhost:8443/", "https://localhost:8443/version/a/b/1", "about:blank",
                           "file:///etc/hostname", "velumo://localhost.evil/", "velumo://other/", "ipc://localhost/",
                           "data:text/html,x", ""}) {
    for (const auto& op : operations) {
      const GateVerdict v = gate.check({kInvokeKey, op, page, "main", "main"});
      EXPECT_EQ(v.kind, GateVerdict::Kind::Refuse) << op << " from " << page;
      EXPECT_EQ(v.error, "Command " + op + " not allowed by ACL") << op << " from " << page;
    }
  }
}

TEST(Gate, DropsCallsWithAWrongKeyBeforeAnythingElse) {
  const PermissionList list = program_list();
  const Gate gate(kInvokeKey, "velumo://localhost", list);
  // With the right key "fooBar" would be refused as not found, so Drop shows that the key is
  // decided first. Three of the keys differ from one another only in the case of a letter or in
  // length, so the comparison must be exact.
  for (const char* key : {"", "0123456789abcdefghiJ", "0123456789abcdefghij0", "0123456789abcdefghi"}) {
    EXPECT_EQ(gate.check({key, "fooBar", "velumo://localhost/", "main", "main"}).kind, GateVerdict::Kind::Drop) << key;
  }
}

TEST(Gate, DeniedEntriesWinOverGrants) {
  PermissionList list = program_list();
  // The registry already grants this operation to "main", so the call meets both a grant and a
  // denial. The denial names its window as "ma*", which covers "main", so labels are matched as
  // patterns here and not as plain text.
  list.denied["showSaveDialog"].push_back(PermissionGrant{PermissionGrant::Context::Local, {}, {"ma*"}, {}, {}});
  // The gate is built after the denial is added, so it works from the finished list.
  const Gate gate(kInvokeKey, "velumo://localhost", list);
  EXPECT_EQ(gate.check({kInvokeKey, "showSaveDialog", "velumo://localhost/", "main", "main"}).error,
            "Command showSaveDialog not allowed by ACL");
}

TEST(Gate, RemoteGrantsMatchTheirUrlPatternOnly) {
  PermissionList list;
  list.allowed["getName"].push_back(
      PermissionGrant{PermissionGrant::Context::Remote, "https://*.example.com/**", {"main"}, {}, {}});
  const Gate gate(kInvokeKey, "velumo://localhost", list);
  EXPECT_EQ(gate.check({kInvokeKey, "getName", "https://app.example.com/a/b", "main", "main"}).kind, GateVerdict::Kind::Pass);
  EXPECT_EQ(gate.check({kInvokeKey, "getName", "https://example.org/", "main", "main"}).kind, GateVerdict::Kind::Refuse);
  // A remote grant does not extend to the app's own page: with no local grant beside it, even that
  // page is refused.
  EXPECT_EQ(gate.check({kInvokeKey, "getName", "velumo://localhost/", "main", "main"}).kind, GateVerdict::Kind::Refuse);
}

TEST(PermissionList, GrantsEveryAppOperationForMainOnly) {
  OperationRegistry operations;
  // The handlers are empty because nothing here calls them; the expectations depend on the name
  // and the access alone.
  operations["getName"] = {[](InvokeRequest, Responder) {}, Access::App};
  operations["showSaveDialog"] = {[](InvokeRequest, Responder) {}, Access::App};
  operations["recallToken"] = {[](InvokeRequest, Responder) {}, Access::AppPageOnly};
  const PermissionList list = build_permission_list(operations);
  // Counts the operations found among the grants, which should be two of the three: getName and
  // showSaveDialog.
  std::size_t granted = 0;
  for (const auto& [name, operation] : operations) {
    const bool in_list = list.allowed.contains(name);
    EXPECT_EQ(in_list, operation.access == Access::App) << name;
    EXPECT_EQ(list.app_page_only.contains(name), operation.access == Access::AppPageOnly) << name;
    // An operation open to the app's page only has no entry in the allowed map, and at() below
    // would throw for it.
    if (!in_list) continue;
    ++granted;
    const auto& grants = list.allowed.at(name);
    // This must stop the test on failure, because the next lines read the first grant and an empty
    // list has none.
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].context, PermissionGrant::Context::Local);
    EXPECT_EQ(grants[0].window_labels, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webview_labels.empty());
  }
  // The loop looks up registered names only, so an extra entry under another name would go
  // unnoticed there; comparing the sizes catches it.
  EXPECT_EQ(list.allowed.size(), granted);
  EXPECT_TRUE(list.denied.empty());
}

}  // namespace
}  // namespace velumo::bridge
