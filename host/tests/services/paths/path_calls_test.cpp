// The path operations as the page calls them: arguments read with the bridge's texts and
// the JSON answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/paths/path_calls.h"

namespace velumo::paths {
namespace {

using nlohmann::json;

// One call and its outcome. `expected` holds the answer itself when `ok`, and otherwise the exact
// error text. In the isAbsolute rows the third value `false` is the answer to compare, while a
// `false` in fourth place says the call must fail.
struct Case {
  std::string operation;
  json args;
  json expected;  // the answer, or a string holding the error text when !ok
  bool ok = true;
};

// Picks the call function by operation name. Only the two resolve calls take `env`; the others
// work on the argument text alone. The last line has no check, so a misspelt operation in a row
// runs as resolvePath instead of being reported.
Result<json> run(const bridge::InvokeRequest& call, const platform::FolderEnvironment& env) {
  const std::string& op = call.operation;
  if (op == "joinPath") return join_path_call(call);
  if (op == "normalizePath") return normalize_path_call(call);
  if (op == "basename") return basename_call(call);
  if (op == "dirname") return dirname_call(call);
  if (op == "extname") return extname_call(call);
  if (op == "isAbsolute") return is_absolute_call(call);
  if (op == "resolveDirectory") return resolve_directory_call(call, env);
  return resolve_path_call(call, env);
}

TEST(PathsCalls, ArgumentsAndAnswers) {
  // Built by hand so that the answers do not depend on the machine running the test. Only HOME is
  // set: appConfig then becomes /home/u + .config + the identifier, and the runtime row expects an
  // error.
  platform::FolderEnvironment env;
  env.variables = {{"HOME", "/home/u"}};
  env.identifier = "cz.qov.velumo";
  // The error for an unknown folder lists the accepted names in this order, so adding, renaming or
  // reordering a folder changes this text too.
  const std::string names =
      "`home`, `desktop`, `document`, `download`, `picture`, `audio`, `video`, `template`, `public`, `config`, "
      "`data`, `localData`, `cache`, `runtime`, `temp`, `appConfig`, `appData`, `appLocalData`, `appCache`, "
      "`appLog`, `executable`, `resource`";
  // Success rows go through the same path rules as the direct functions: "/a", "b", "../c.png"
  // join to /a/b/../c.png, which is /a/c.png. A null `ext` counts as not given, but a number is
  // refused. joinPath may climb with "..", while resolvePath refuses a path that leaves its
  // folder.
  const std::vector<Case> cases = {
      {"joinPath", {{"paths", {"/a", "b", "../c.png"}}}, "/a/c.png"},
      {"joinPath", {{"paths", "/a"}}, "invalid args `paths` for command `joinPath`: invalid type: string \"/a\", expected a sequence", false},
      {"joinPath", {{"paths", {"/a", 5}}}, "invalid args `paths` for command `joinPath`: invalid type: integer `5`, expected a string", false},
      {"joinPath", json::object(), "command joinPath missing required key paths", false},
      {"joinPath", {{"paths", json::array()}}, "paths is empty", false},
      {"normalizePath", {{"path", "/a/../b/"}}, "/b"},
      {"normalizePath", {{"path", true}}, "invalid args `path` for command `normalizePath`: invalid type: boolean `true`, expected a string", false},
      {"basename", {{"path", "/a/b.png"}, {"ext", ".png"}}, "b"},
      {"basename", {{"path", "/a/b.png"}, {"ext", nullptr}}, "b.png"},
      {"basename", {{"path", "/a/b.png"}, {"ext", 1}}, "invalid args `ext` for command `basename`: invalid type: integer `1`, expected a string", false},
      {"dirname", {{"path", "/"}}, "/"},
      {"extname", {{"path", ".bashrc"}}, ""},
      {"isAbsolute", {{"path", "/x"}}, true},
      {"isAbsolute", {{"path", ""}}, false},
      {"isAbsolute", json::object(), "command isAbsolute missing required key path", false},
      {"resolveDirectory", {{"directory", "appConfig"}}, "/home/u/.config/cz.qov.velumo"},
      {"resolveDirectory", {{"directory", "runtime"}}, "the runtime folder is not available on this system", false},
      {"resolveDirectory", {{"directory", "Downloads"}}, "invalid args `directory` for command `resolveDirectory`: unknown variant `Downloads`, expected one of " + names, false},
      {"resolveDirectory", {{"directory", 3}}, "invalid args `directory` for command `resolveDirectory`: invalid type: integer `3`, expected a string", false},
      {"resolvePath", {{"directory", "home"}, {"path", "a/b"}}, "/home/u/a/b"},
      {"resolvePath", {{"directory", "home"}}, "command resolvePath missing required key path", false},
      {"resolvePath", {{"directory", "home"}, {"path", "../x"}}, "path `../x` leaves the home folder", false},
  };
  for (const auto& c : cases) {
    bridge::InvokeRequest call;
    call.operation = c.operation;
    call.args = c.args;
    auto result = run(call, env);
    // The streamed text is evaluated only when the check fails, so error() is asked for only if
    // there is no value, and dump() below only if there is one. A failed ASSERT ends the whole
    // test, and the remaining rows are not run.
    if (c.ok) {
      ASSERT_TRUE(result.has_value()) << c.operation << " " << c.args.dump() << ": " << result.error().message;
      EXPECT_EQ(*result, c.expected) << c.operation << " " << c.args.dump();
    } else {
      ASSERT_FALSE(result.has_value()) << c.operation << " " << c.args.dump() << " gave " << result->dump();
      EXPECT_EQ(result.error().message, c.expected.get<std::string>()) << c.operation;
    }
  }
  // A bytes payload carries no keys.
  bridge::InvokeRequest raw;
  // Only `raw_body` is set and `args` stays untouched. The error must name the bytes payload and
  // not report a plain missing key.
  raw.operation = "dirname";
  raw.raw_body = std::vector<std::uint8_t>{1};
  EXPECT_EQ(dirname_call(raw).error().message,
            "command dirname expected a value for key path but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace velumo::paths
