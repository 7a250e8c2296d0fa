// Calls over the web view's message channel: "<call id>:<script message>" in, "<call id>:<reply>"
// out, read as strictly as the WebKit transport reads its messages.
#include "backends/windows/shell/web_message.h"

#include <gtest/gtest.h>

#include <optional>

namespace velumo::platform::win_shell {
namespace {

constexpr std::string_view kScriptMessageText = R"({"key":"k-1","operation":"recallToken","args":{"a":[1,"b"]}})";

TEST(WebMessageCall, TakesTheIdAndHandsTheMessageOnWhole) {
  const auto call = web_message_call("42:" + std::string(kScriptMessageText));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->id, 42u);
  EXPECT_EQ(call->call.transport, bridge::Transport::ScriptMessage);
  EXPECT_EQ(call->call.key, "k-1");
  EXPECT_EQ(call->call.operation, "recallToken");
  // The body is the script message exactly: the dispatcher reads its arguments after the key.
  EXPECT_EQ(std::string(call->call.body.begin(), call->call.body.end()), kScriptMessageText);
}

TEST(WebMessageCall, RefusesAnythingButADecimalIdAndACall) {
  const std::string message(kScriptMessageText);
  const std::string refused[] = {
      "",
      message,          // no id
      ":" + message,    // empty id
      "01:" + message,  // a leading zero
      "-1:" + message,  // a sign
      "+1:" + message,
      " 1:" + message,
      "1 :" + message,
      "1e3:" + message,
      "0x10:" + message,
      "12345678901234567:" + message,  // 17 digits
      "9007199254740992:" + message,   // 2^53: no longer exact in the page
      "1:",
      "1:not json",
      "1:[]",
      R"(1:{"key":"k","args":{}})",  // no operation
      R"(1:{"operation":7})",
  };
  for (const std::string& text : refused) EXPECT_EQ(web_message_call(text), std::nullopt) << text;

  const auto zero = web_message_call("0:" + message);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->id, 0u);
  const auto largest = web_message_call("9007199254740991:" + message);
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->id, kMaxCallId);
}

TEST(WebMessageReply, IsTheIdBeforeTheScriptMessagesReply) {
  EXPECT_EQ(web_message_reply(7, bridge::BridgeOutcome::ok(R"({"n":1})")), R"(7:{"ok":true,"value":{"n":1}})");
  EXPECT_EQ(web_message_reply(8, bridge::BridgeOutcome::error("Command x not found")),
            R"(8:{"ok":false,"error":"Command x not found"})");
  EXPECT_EQ(web_message_reply(9, bridge::BridgeOutcome::drop()), std::nullopt);
  // Whatever a result holds, the id before the first colon is the one that was asked.
  EXPECT_EQ(web_message_reply(3, bridge::BridgeOutcome::ok(R"("4:{}")")), R"(3:{"ok":true,"value":"4:{}"})");
}

}  // namespace
}  // namespace velumo::platform::win_shell
