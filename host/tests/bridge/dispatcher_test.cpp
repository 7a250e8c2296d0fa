/*
 * Runs calls through a Dispatcher over small handler tables and compares what the page would read
 * back. A BridgeCall has to pass the key and permission checks before a handler runs; the
 * handler's Responder, or an exception it throws, becomes the BridgeOutcome, while channel
 * messages leave separately through the sink. Most tests share the helpers that supply the right
 * key and the sample operations, but the wrong-key test builds its own so that it can vary the key
 * and count handler runs. The last two tests exercise channel references and the resource table
 * without a dispatcher.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <optional>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "support/channel_sinks.h"
#include "support/invoke_key.h"

namespace velumo::bridge {
namespace {

using test::kInvokeKey;

using test::RecordingSink;

using Kind = BridgeOutcome::Kind;

// Calls the dispatcher with the right key and returns the outcome it gave synchronously
// (handlers here answer at once): its kind and its value as the page reads it.
std::optional<std::pair<Kind, std::string>> call(Dispatcher& d, const std::string& op, const std::string& body,
                                                 Transport transport = Transport::JsonRequest,
                                                 std::map<std::string, std::string> headers = {}) {
  // The callback writes to this local through a reference, so a handler used here must answer
  // before dispatch returns. If none does, the result stays empty and the comparisons in the tests
  // fail.
  std::optional<std::pair<Kind, std::string>> got;
  BridgeCall c;
  c.transport = transport;
  c.key = kInvokeKey;
  // The name takes the URL route, so "get%4Eame" arrives as "getName" (%4E is "N"). Code that sets
  // the operation directly gets no such decoding.
  c.operation = operation_from_url("ipc://localhost/" + op);
  c.page_url = "velumo://localhost/";
  c.headers = std::move(headers);
  c.body.assign(body.begin(), body.end());
  d.dispatch(std::move(c), [&](BridgeOutcome o) { got.emplace(o.kind, page_json(o)); });
  return got;
}

// Each call gets a fresh sink unless the test passes its own, which it must do to read the channel
// messages afterwards.
Dispatcher make_dispatcher(std::shared_ptr<ChannelSink> sink = std::make_shared<RecordingSink>()) {
  OperationRegistry ops;
  ops["getName"] = {[](InvokeRequest, Responder r) { r.resolve("Velumo"); }, Access::App};
  // A missing or mistyped token turns into a rejection carrying the text from required_string;
  // success answers null and not the token.
  ops["rememberToken"] = {[](InvokeRequest call, Responder r) {
    auto token = required_string(call, "token");
    token ? r.resolve_null() : r.reject(token.error().message);
  }, Access::AppPageOnly};
  // Echoes the request, so a test can tell whether the body arrived as bytes or as parsed
  // arguments.
  ops["writeBinaryFile"] = {[](InvokeRequest call, Responder r) {
    r.resolve(nlohmann::json{{"raw", call.raw_body.has_value()}, {"size", call.raw_body ? call.raw_body->size() : 0},
                             {"path", call.headers["path"]}, {"args", call.args}});
  }, Access::App};
  // Throws without touching its Responder; the page must still get an error, with the exception's
  // text as its value.
  ops["checkForUpdate"] = {[](InvokeRequest, Responder) { throw std::runtime_error("boom"); }, Access::App};
  // The reference is used unchecked, so callers must pass a valid "onEvent". The channel is a
  // local and ends when the handler returns, after both messages and the answer.
  ops["installUpdate"] = {[](InvokeRequest call, Responder r) {
    auto id = parse_channel_ref(call.args.at("onEvent"));
    Channel channel(call.channels, *id);
    channel.send("a");
    channel.send("b");
    r.resolve_null();
  }, Access::App};
  // The list has to be built before the next line moves the registry away. Building it inside that
  // call would leave the order of the two open.
  PermissionList list = build_permission_list(ops);
  return Dispatcher(kInvokeKey, "velumo://localhost", std::move(list), std::move(ops), std::move(sink));
}

TEST(Dispatcher, AnswersResultsAndErrorsAsJson) {
  Dispatcher d = make_dispatcher();
  // An empty body is accepted as a call without arguments, unlike "{nope" below, which fails
  // although this handler ignores its arguments.
  EXPECT_EQ(call(d, "getName", ""), std::make_pair(Kind::Ok, std::string("\"Velumo\"")));
  EXPECT_EQ(call(d, "rememberToken", R"({"token":"t"})"), std::make_pair(Kind::Ok, std::string("null")));
  EXPECT_EQ(call(d, "rememberToken", R"({"token":5})"),
            std::make_pair(Kind::Error, std::string(R"("invalid args `token` for command `rememberToken`: invalid type: integer `5`, expected a string")")));
  // Neither this name nor the next is registered here. The first is on the list of refused
  // operations, so its text differs from that of an unknown name.
  EXPECT_EQ(call(d, "setTitle", "{}"), std::make_pair(Kind::Error, std::string(R"("Command setTitle not allowed by ACL")")));
  EXPECT_EQ(call(d, "showOpenDialog", "{}"), std::make_pair(Kind::Error, std::string(R"("Command showOpenDialog not found")")));
  EXPECT_EQ(call(d, "checkForUpdate", "{}"), std::make_pair(Kind::Error, std::string(R"("boom")")));
  EXPECT_EQ(call(d, "getName", "{nope"),
            std::make_pair(Kind::Error, std::string(R"("invalid args for command `getName`: the body is not JSON")")));
  // Percent-encoded names are decoded before the gate sees them.
  EXPECT_EQ(call(d, "get%4Eame", ""), std::make_pair(Kind::Ok, std::string("\"Velumo\"")));
}

// A body nested thousands of levels deep once overflowed the stack when a handler copied
// its argument; nesting now stops at 128 levels.
TEST(Dispatcher, DeeplyNestedArgumentsAreRefusedNotACrash) {
  Dispatcher d = make_dispatcher();
  // This handler copies and prints its arguments.
  auto nested = [](int depth) { return R"({"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}"; };
  auto shallow = call(d, "writeBinaryFile", nested(127));  // 128 levels with the object around
  ASSERT_TRUE(shallow.has_value());
  EXPECT_EQ(shallow->first, Kind::Ok);
  // 128 arrays plus the outer object make 129 levels, one past the limit.
  EXPECT_EQ(call(d, "writeBinaryFile", nested(128)),
            std::make_pair(Kind::Error, std::string(R"("invalid args for command `writeBinaryFile`: recursion limit exceeded")")));
  EXPECT_EQ(call(d, "writeBinaryFile", nested(200000)),
            std::make_pair(Kind::Error, std::string(R"("invalid args for command `writeBinaryFile`: recursion limit exceeded")")));
}

TEST(Dispatcher, RawBodiesTravelAsBytesAndBytesAreRefusedWhereValuesAreExpected) {
  Dispatcher d = make_dispatcher();
  // The length 3 is needed because the text begins with a zero byte; without it the string would
  // be empty. The path header must reach the handler still percent-encoded.
  auto raw = call(d, "writeBinaryFile", std::string("\x00\x01\x02", 3), Transport::RawRequest,
                  {{"path", "%2Ftmp%2Fx.png"}});
  ASSERT_TRUE(raw);
  auto json = nlohmann::json::parse(raw->second);
  EXPECT_EQ(json["raw"], true);
  EXPECT_EQ(json["size"], 3);
  EXPECT_EQ(json["path"], "%2Ftmp%2Fx.png");
  // Arguments need not be an object: a JSON array is handed over as it stands.
  auto fallback = call(d, "writeBinaryFile", "[1,2,3]", Transport::JsonRequest);
  EXPECT_EQ(nlohmann::json::parse(fallback->second)["args"], nlohmann::json::parse("[1,2,3]"));
  // "abc" is not JSON, yet the complaint is about the bytes payload, so a raw body is not parsed
  // first.
  EXPECT_EQ(call(d, "rememberToken", "abc", Transport::RawRequest),
            std::make_pair(Kind::Error, std::string(R"("command rememberToken expected a value for key token but the IPC call used a bytes payload")")));
}

TEST(Dispatcher, WrongKeyGetsNoAnswerAndRunsNothing) {
  OperationRegistry ops;
  int ran = 0;
  ops["getName"] = {[&ran](InvokeRequest, Responder r) {
    ++ran;
    r.resolve("Velumo");
  }, Access::App};
  PermissionList list = build_permission_list(ops);
  Dispatcher d(kInvokeKey, "velumo://localhost", std::move(list), std::move(ops), std::make_shared<RecordingSink>());
  std::vector<Kind> outcomes;
  for (const std::string key : {"bad", ""}) {
    BridgeCall c;
    c.key = key;
    c.operation = "getName";
    c.page_url = "velumo://localhost/";
    d.dispatch(std::move(c), [&](BridgeOutcome o) { outcomes.push_back(o.kind); });
  }
  // A dropped call still reaches the callback, with kind Drop, so the caller can tell it from one
  // that is pending.
  EXPECT_EQ(outcomes, (std::vector<Kind>{Kind::Drop, Kind::Drop}));
  EXPECT_EQ(ran, 0);
}

TEST(Dispatcher, ChannelsCountFromZeroAndEndOnce) {
  auto sink = std::make_shared<RecordingSink>();
  Dispatcher d = make_dispatcher(sink);
  EXPECT_EQ(call(d, "installUpdate", R"({"rid":0,"onEvent":"__CHANNEL__:7"})"), std::make_pair(Kind::Ok, std::string("null")));
  // Each entry shows the channel id, the message index and the JSON text. The end carries 2, the
  // number of messages sent, which is one more than the last index.
  EXPECT_EQ(sink->seen, (std::vector<std::string>{"7#0=\"a\"", "7#1=\"b\"", "7 end 2"}));
}

TEST(ChannelRef, AcceptsOnlyTheChannelForm) {
  EXPECT_EQ(parse_channel_ref("__CHANNEL__:0"), 0u);
  EXPECT_EQ(parse_channel_ref("__CHANNEL__:4294967295"), 4294967295u);
  // 4294967295 is the largest 32-bit value, so 4294967296 must be refused and not wrap round to 0.
  // Missing digits, a sign and trailing characters are refused as well.
  for (const char* bad : {"__CHANNEL__:", "__CHANNEL__:4294967296", "__CHANNEL__:-1", "__CHANNEL__:1x", "CHANNEL:1"})
    EXPECT_FALSE(parse_channel_ref(bad).has_value()) << bad;
  EXPECT_FALSE(parse_channel_ref(5).has_value());
}

TEST(ResourceTable, HandsOutIncreasingHandlesAndForgetsOnClear) {
  ResourceTable table;
  auto a = table.add(std::make_shared<int>(1));
  auto b = table.add(std::make_shared<int>(2));
  EXPECT_LT(a, b);
  EXPECT_EQ(*table.get<int>(b).value(), 2);
  // Taking removes the entry, so the second take of the same handle fails, whereas get above
  // leaves its entry in place.
  EXPECT_TRUE(table.take(a).has_value());
  EXPECT_EQ(table.take(a).error().message, "The resource id 0 is invalid.");
  table.clear();
  EXPECT_EQ(table.get<int>(b).error().message, "The resource id 1 is invalid.");
  // Clearing drops the entries but not the counter: after 0 and 1 the next handle is above 1, so a
  // handle kept from before cannot reach a newer resource.
  EXPECT_GT(table.add(std::make_shared<int>(3)), b);  // handles are never reused
}

}  // namespace
}  // namespace velumo::bridge
