// The script-message transport: what the shell makes of a message text before anyone
// knows whether its key is right, and the dispatcher's answer to the call it makes.
#include "bridge/script_message.h"

#include <gtest/gtest.h>

#include <optional>

#include "bridge/args.h"
#include "bridge/permissions.h"
#include "support/invoke_key.h"

namespace velumo::bridge {
namespace {

using nlohmann::json;

using test::kInvokeKey;

std::string nest(int depth, const std::string& inner = "1") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// What a message turns into: no call, or the operation and key the call carries.
struct Made {
  std::optional<std::string> operation;
  std::optional<std::string> key;
  friend bool operator==(const Made&, const Made&) = default;
};

Made made(std::string_view text) {
  auto call = script_message_call(text);
  if (!call) return {};
  EXPECT_EQ(call->transport, Transport::ScriptMessage);
  EXPECT_EQ(std::string(call->body.begin(), call->body.end()), text);
  return {call->operation, call->key.empty() ? std::nullopt : std::optional<std::string>(call->key)};
}

TEST(ScriptMessage, ReadsKeyAndOperationWithoutTheArguments) {
  const Made none;
  const std::string deep = nest(100000);
  const std::vector<std::pair<std::string, Made>> cases = {
      {R"({"key":"k","operation":"getName","args":{}})", {"getName", "k"}},
      {R"({"args":{"a":[1,{"b":2}]},"operation":"getName","key":"k"})", {"getName", "k"}},  // any order
      {R"({"operation":"getName"})", {"getName", std::nullopt}},                            // no key: the gate drops it
      {R"({"key":5,"operation":"getName"})", {"getName", std::nullopt}},
      {R"({"key":{"k":1},"operation":"getName"})", {"getName", std::nullopt}},
      {R"({"key":"a","key":"b","operation":"x","operation":"getName"})", {"getName", "b"}},  // the last one counts
      {R"({"key":"a","key":[1],"operation":"getName"})", {"getName", std::nullopt}},
      {R"({"key":"k","operation":"a/b?c#d%2F e"})", {"a/b?c#d%2F e", "k"}},  // carried whole
      {R"({"key":")" + std::string(2000, 'k') + R"(","operation":"getName"})", {"getName", std::nullopt}},
      // Nested 100 000 levels deep after the key and operation: the call is made, and the
      // dispatcher refuses its arguments once the key is known to be right.
      {R"({"key":"k","operation":"getName","args":)" + deep + "}", {"getName", "k"}},
      // No call: not an object, no operation text, not JSON, or too deep before the names.
      {R"({"key":"k","args":{}})", none},
      {R"({"key":"k","operation":7})", none},
      {R"({"key":"k","operation":")" + std::string(2000, 'o') + R"("})", none},
      {R"(["getName"])", none},
      {R"("getName")", none},
      {"", none},
      {"{nope", none},
      {R"({"key":"k","operation":"getName"} trailing)", none},
      {R"({"args":)" + deep + R"(,"key":"k","operation":"getName"})", none},
      {deep, none},
      {std::string(100000, '{'), none},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(made(text), expected) << text.substr(0, 80);
}

TEST(ScriptMessage, ArgumentsAreTheArgsMemberWithTheUsualDepthLimit) {
  const std::vector<std::pair<std::string, std::optional<json>>> cases = {
      {R"({"key":"k","operation":"x","args":{"a":[1,2]}})", json{{"a", {1, 2}}}},
      {R"({"key":"k","operation":"x","args":[1,2]})", json{1, 2}},
      {R"({"key":"k","operation":"x"})", json::object()},
      {R"({"key":"k","operation":"x","args":)" + nest(128) + "}", json::parse(nest(128))},  // as many levels as a body
      {R"({"key":"k","operation":"x","args":)" + nest(129) + "}", std::nullopt},
      {R"({"key":"k","operation":"x","args":)" + nest(200000) + "}", std::nullopt},
      {R"({"key":{"deep":)" + nest(127) + R"(},"operation":"x","args":1})", json(1)},
  };
  for (const auto& [text, expected] : cases) {
    auto args = script_message_args(text);
    if (expected) {
      ASSERT_TRUE(args.has_value()) << text.substr(0, 80);
      EXPECT_EQ(*args, *expected) << text.substr(0, 80);
    } else {
      ASSERT_FALSE(args.has_value()) << text.substr(0, 80);
      EXPECT_EQ(args.error(), JsonFault::TooDeep) << text.substr(0, 80);
    }
  }
  EXPECT_EQ(script_message_args("[1]").error(), JsonFault::NotJson);
  EXPECT_EQ(script_message_args("{nope").error(), JsonFault::NotJson);
}

// The shell's path end to end: the message becomes a call, the dispatcher answers it.
TEST(ScriptMessage, TheDispatcherChecksTheKeyBeforeTheArguments) {
  OperationRegistry ops;
  int ran = 0;
  ops["rememberToken"] = {[&ran](InvokeRequest call, Responder r) {
    ++ran;
    auto token = required_string(call, "token");
    token ? r.resolve(*token) : r.reject(token.error().message);
  }, Access::AppPageOnly};
  PermissionList list = build_permission_list(ops);
  Dispatcher d(kInvokeKey, "velumo://localhost", std::move(list), std::move(ops), nullptr);
  using Kind = BridgeOutcome::Kind;
  // The outcome's kind and its value as the page reads it; nullopt when the page gets no answer.
  auto send = [&d](const std::string& text) -> std::optional<std::pair<Kind, std::string>> {
    auto call = script_message_call(text);
    if (!call) return std::pair<Kind, std::string>{Kind::Error, "no call"};
    call->page_url = "velumo://localhost/";
    std::optional<std::pair<Kind, std::string>> got;
    d.dispatch(std::move(*call), [&](BridgeOutcome o) {
      if (o.kind != Kind::Drop) got.emplace(o.kind, page_json(o));
    });
    return got;
  };
  const std::string right = std::string(R"({"key":")") + kInvokeKey + R"(","operation":"rememberToken","args":)";
  const std::string wrong = R"({"key":"AAAAAAAAAAAAAAAAAAAA","operation":"rememberToken","args":)";
  const std::string deep = nest(100000, R"({"token":"t"})");
  using Answer = std::optional<std::pair<Kind, std::string>>;
  const std::vector<std::pair<std::string, Answer>> cases = {
      {right + R"({"token":"t"}})", Answer{{Kind::Ok, R"("t")"}}},
      {right + R"({"token":5}})",
       Answer{{Kind::Error, R"("invalid args `token` for command `rememberToken`: invalid type: integer `5`, expected a string")"}}},
      {right + deep + "}", Answer{{Kind::Error, R"("invalid args for command `rememberToken`: recursion limit exceeded")"}}},
      {wrong + R"({"token":"t"}})", std::nullopt},
      {wrong + deep + "}", std::nullopt},
      {R"({"operation":"rememberToken","args":)" + deep + "}", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(send(text), expected) << text.substr(0, 80);
  EXPECT_EQ(ran, 2);
}

// The operation reaches the gate exactly as the message named it: no URL lies in between,
// so a slash, a query mark or a percent sign is part of the name, not of a path.
TEST(ScriptMessage, TheOperationIsTheNameThePageGave) {
  OperationRegistry ops;
  ops["getName"] = {[](InvokeRequest, Responder r) { r.resolve("Velumo"); }, Access::App};
  PermissionList list = build_permission_list(ops);
  Dispatcher d(kInvokeKey, "velumo://localhost", std::move(list), std::move(ops), nullptr);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"getName", R"("Velumo")"},
      {"foo/bar", R"("Command foo/bar not found")"},
      {"x/getName", R"("Command x/getName not found")"},
      {"getName/", R"("Command getName/ not found")"},
      {"get%4Eame", R"("Command get%4Eame not found")"},
      {"getName?x=1", R"("Command getName?x=1 not found")"},
      {"getName#x", R"("Command getName#x not found")"},
  };
  for (const auto& [operation, expected] : cases) {
    auto call = script_message_call(json{{"key", kInvokeKey}, {"operation", operation}, {"args", json::object()}}.dump());
    ASSERT_TRUE(call.has_value()) << operation;
    EXPECT_EQ(call->operation, operation);
    call->page_url = "velumo://localhost/";
    std::string got;
    d.dispatch(std::move(*call), [&](BridgeOutcome o) { got = page_json(o); });
    EXPECT_EQ(got, expected) << operation;
  }
}

// The reply the page's bridge script reads: the value, or the error text as a JSON string;
// a dropped call gets no reply at all.
TEST(ScriptMessage, TheReplyCarriesTheOutcome) {
  const std::vector<std::pair<BridgeOutcome, std::optional<std::string>>> cases = {
      {BridgeOutcome::ok(R"({"a":[1,null]})"), R"({"ok":true,"value":{"a":[1,null]}})"},
      {BridgeOutcome::ok("null"), R"({"ok":true,"value":null})"},
      {BridgeOutcome::error(R"(say "no")"), R"({"ok":false,"error":"say \"no\""})"},
      {BridgeOutcome::error("bad \xff byte"), "{\"ok\":false,\"error\":\"bad \xef\xbf\xbd byte\"}"},
      {BridgeOutcome::drop(), std::nullopt},
  };
  for (const auto& [outcome, expected] : cases) EXPECT_EQ(script_message_reply(outcome), expected) << outcome.text;
}

}  // namespace
}  // namespace velumo::bridge
