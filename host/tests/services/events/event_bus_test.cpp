// The event operations through their handlers, with a sink standing for the page's end
// of the listeners' channels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/events/events_service.h"
#include "support/channel_sinks.h"
#include "support/recording_responder.h"

namespace velumo::events {
namespace {

using nlohmann::json;

// Drives the service the way a page does: `listen` ties a channel to an event and `emit` writes to
// the channels tied to it. A single sink receives the messages of all channels, so the tests can
// check the order across listeners too.
class Events : public ::testing::Test {
 protected:
  EventsService service;
  // Taken from the service, so it must be declared after it.
  bridge::OperationRows handlers = service.handlers();
  std::shared_ptr<test::RecordingSink> page = std::make_shared<test::RecordingSink>();

  // The sink is attached to each request because a listen takes its channel from the request that
  // carries it. The answer is checked as soon as invoke returns, so the handlers have to reply
  // before that.
  test::Answer run(const std::string& operation, json args) {
    auto request = test::call(operation, std::move(args));
    request.channels = page;
    test::Answer answer;
    test::invoke(handlers, std::move(request), test::recording(answer));
    EXPECT_TRUE(answer.answered) << operation;
    return answer;
  }
  // Returns the id the service gave the listener, which is not the channel number. A refused
  // listen is reported as a failure and gives 0, so its error text is not read as a number.
  std::uint32_t listen(const std::string& event, std::uint32_t channel, json extra = json::object()) {
    extra["event"] = event;
    extra["handler"] = "__CHANNEL__:" + std::to_string(channel);
    auto answer = run("listen", extra);
    EXPECT_TRUE(answer.ok) << answer.payload;
    return answer.ok ? answer.value().get<std::uint32_t>() : 0;
  }
  // For emits that must succeed. Tests of a refusal call run() directly.
  void emit(const std::string& event, json payload) {
    auto answer = run("emit", {{"event", event}, {"payload", std::move(payload)}});
    EXPECT_TRUE(answer.ok) << answer.payload;
    EXPECT_EQ(answer.payload, "null");
  }
};

TEST_F(Events, EmitsReachTheListenersOfTheirEventInOrder) {
  const auto first = listen("job:done", 1);
  const auto second = listen("job:done", 2);
  // Listens to another event; channel 3 must not turn up in the expected list.
  listen("job/progress", 3);
  emit("job:done", {{"n", 1}});
  service.emit("job:done", "native");  // the native side's emit joins the same order
  emit("job:done", nullptr);
  ASSERT_TRUE(run("emit", {{"event", "job:done"}}).ok);  // no payload: null

  // The message a listener gets holds the event, the listener's own id and the payload, so one
  // emit gives a different text for each listener.
  auto shown = [](std::uint32_t id, const json& payload) { return json{{"event", "job:done"}, {"id", id}, {"payload", payload}}.dump(); };
  // An entry reads channel#index=message, with the index counted from 0 in each channel: "2#3" is
  // the fourth message to channel 2. An emit reaches its listeners in the order they were added,
  // before the next emit begins.
  const std::vector<std::string> expected = {
      "1#0=" + shown(first, {{"n", 1}}), "2#0=" + shown(second, {{"n", 1}}),
      "1#1=" + shown(first, "native"),   "2#1=" + shown(second, "native"),
      "1#2=" + shown(first, nullptr),    "2#2=" + shown(second, nullptr),
      "1#3=" + shown(first, nullptr),    "2#3=" + shown(second, nullptr),
  };
  EXPECT_EQ(page->seen, expected);
  EXPECT_NE(first, second);
}

TEST_F(Events, AListenerSeesOnlyEmitsMadeAfterItWasAdded) {
  listen("tick", 1);
  emit("tick", 1);
  listen("tick", 2);
  emit("tick", 2);
  std::vector<std::string> to_channel_2;
  // The outer id is the channel's number; the listener's id is inside the message.
  for (const auto& m : page->messages)
    if (m["id"] == 2) to_channel_2.push_back(m["message"]["payload"].dump());
  // The payload 1 was sent before the second listener existed and is not delivered to it later.
  EXPECT_EQ(to_channel_2, std::vector<std::string>{"2"});
}

TEST_F(Events, UnlistenStopsOneListenerAndAcceptsUnknownIds) {
  const auto kept = listen("tick", 1);
  const auto dropped = listen("tick", 2);
  // Neither call may remove anything. The second one shows that the event and the id have to match
  // together: `kept` is a live id, but of "tick", and its listener still gets the emit below.
  for (const json& args : {json{{"event", "tick"}, {"eventId", 987654}},  // never given out
                           json{{"event", "other"}, {"eventId", kept}}}) {  // an id of another event
    auto answer = run("unlisten", args);
    EXPECT_TRUE(answer.ok) << args;
    EXPECT_EQ(answer.payload, "null");
  }
  ASSERT_TRUE(run("unlisten", {{"event", "tick"}, {"eventId", dropped}}).ok);
  emit("tick", "after");
  // "2 end 0" is the dropped listener's channel being closed before it carried a message. Only the
  // other channel gets the emit.
  EXPECT_EQ(page->seen, (std::vector<std::string>{"2 end 0", "1#0=" + json{{"event", "tick"}, {"id", kept}, {"payload", "after"}}.dump()}));
}

// After page_gone() an emit finds nobody, but the counter of ids goes on. An id remembered from
// before the reload can thus never name a listener of the new page.
TEST_F(Events, AReloadDropsEveryListenerAndIdsAreNeverReused) {
  const auto before = listen("tick", 1);
  service.page_gone();
  emit("tick", "after reload");
  EXPECT_TRUE(page->messages.empty());
  const auto after = listen("tick", 1);  // the new page numbers its channels from 1 again
  EXPECT_GT(after, before);
  emit("tick", "new page");
  ASSERT_EQ(page->messages.size(), 1u);
  // The channel number is the same as before the reload, so the id inside the message is what
  // proves that the new listener got it.
  EXPECT_EQ(page->messages[0]["message"]["id"], after);
}

TEST_F(Events, EmitToReachesTheTargetsListenersAndRefusesUnknownTargets) {
  listen("tick", 1);
  listen("tick", 2, {{"target", "main"}});
  // Both listeners get this, the one that named the target and the one that gave none.
  auto sent = run("emitTo", {{"target", "main"}, {"event", "tick"}, {"payload", {1, 2}}});
  ASSERT_TRUE(sent.ok) << sent.payload;
  EXPECT_EQ(page->messages.size(), 2u);

  // Only the text log is cleared, as that is what the check below reads.
  page->seen.clear();
  auto refused = run("emitTo", {{"target", "settings"}, {"event", "tick"}, {"payload", 1}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.payload, "no window or web view is labelled `settings`");
  EXPECT_TRUE(page->seen.empty());
}

TEST_F(Events, BadArgumentsAreRefusedWithTheBridgesTexts) {
  // Starts with the colon because each case puts its own argument and command in front of it.
  const std::string bad_name =
      ": event names must be non-empty and contain only alphanumeric characters, `-`, `/`, `:` and `_`";
  struct Case {
    const char* operation;
    json args;
    std::string error;
  };
  // Letters outside ASCII are refused too, as the two-byte UTF-8 letter shows, and so is a dot.
  // The cases also cover a missing key, a malformed channel reference, an unknown target and a
  // negative id.
  const std::vector<Case> cases = {
      {"listen", {{"event", ""}, {"handler", "__CHANNEL__:1"}}, "invalid args `event` for command `listen`" + bad_name},
      {"listen", {{"event", "a b"}, {"handler", "__CHANNEL__:1"}}, "invalid args `event` for command `listen`" + bad_name},
      {"emit", {{"event", "\xc3\xa9"}}, "invalid args `event` for command `emit`" + bad_name},
      {"emit", {{"event", "a.b"}}, "invalid args `event` for command `emit`" + bad_name},
      {"emit", json::object(), "command emit missing required key event"},
      {"listen", {{"event", "tick"}}, "command listen missing required key handler"},
      {"listen", {{"event", "tick"}, {"handler", "x"}},
       "invalid args `handler` for command `listen`: invalid value: string \"x\", expected a channel reference"},
      {"listen", {{"event", "tick"}, {"handler", "__CHANNEL__:1"}, {"target", "nope"}},
       "no window or web view is labelled `nope`"},
      {"unlisten", {{"event", "tick"}, {"eventId", -1}},
       "invalid args `eventId` for command `unlisten`: invalid value: integer `-1`, expected u32"},
      {"emitTo", {{"event", "tick"}}, "command emitTo missing required key target"},
  };
  for (const auto& c : cases) {
    auto answer = run(c.operation, c.args);
    EXPECT_FALSE(answer.ok) << c.operation << " " << c.args;
    EXPECT_EQ(answer.payload, c.error) << c.operation << " " << c.args;
  }
  // Some of the refused listens named "tick" and a valid channel, so this emit would reach them if
  // they had been added before the refusal.
  emit("tick", 1);
  EXPECT_TRUE(page->messages.empty()) << "a refused listen must not have been added";
}

// One emit queues its payload once per listener for the main thread to hand to the page:
// 1 MiB to 1 000 listeners held the main thread for seconds and a GiB of memory. An event
// takes at most 256 listeners, and an emit sends the page at most 16 MiB of payload text
// over all the listeners it reaches; a larger emit is refused whole, before anything is sent.
TEST_F(Events, FanOutIsBoundedByListenersAndByBytesAnEmit) {
  // Fills the event exactly to its limit; the next listen is the first one too many.
  for (std::uint32_t channel = 1; channel <= 256; ++channel) listen("wide", channel);
  auto refused_listen = run("listen", {{"event", "wide"}, {"handler", "__CHANNEL__:257"}});
  EXPECT_FALSE(refused_listen.ok);
  EXPECT_EQ(refused_listen.payload, "event `wide` has 256 listeners already: at most 256 listeners an event");
  listen("other", 257);  // the bound is per event

  const std::string mebibyte(1024 * 1024 - 2, 'x');  // 1 MiB of JSON text with its quotes
  // Channels 300 to 315 make 16 listeners, and 16 × 1048576 is exactly 16777216, which is still
  // allowed.
  for (std::uint32_t channel = 300; channel < 316; ++channel) listen("big", channel);
  emit("big", mebibyte);  // 16 listeners × 1 MiB: at the bound
  EXPECT_EQ(page->messages.size(), 16u);

  page->messages.clear();
  // The seventeenth listener puts the same payload over the limit: 17 × 1048576 = 17825792.
  listen("big", 316);
  // The size counted is that of the JSON text. In the last case 65536 characters and two quotes
  // make 65538 bytes, and 256 times that is 16777728, just 512 over the limit.
  const struct {
    const char* operation;
    json args;
    std::string error;
  } cases[] = {
      {"emit", {{"event", "big"}, {"payload", mebibyte}},
       "emit of `big` would send the page 17825792 bytes (17 listeners × 1048576 bytes of payload): at most "
       "16777216 bytes an emit"},
      {"emitTo", {{"target", "main"}, {"event", "big"}, {"payload", mebibyte}},
       "emit of `big` would send the page 17825792 bytes (17 listeners × 1048576 bytes of payload): at most "
       "16777216 bytes an emit"},
      {"emit", {{"event", "wide"}, {"payload", std::string(65536, 'y')}},
       "emit of `wide` would send the page 16777728 bytes (256 listeners × 65538 bytes of payload): at most "
       "16777216 bytes an emit"},
  };
  for (const auto& c : cases) {
    auto answer = run(c.operation, c.args);
    EXPECT_FALSE(answer.ok) << c.operation;
    EXPECT_EQ(answer.payload, c.error) << c.operation;
  }
  EXPECT_TRUE(page->messages.empty()) << "a refused emit sends nothing";
  // Two characters fewer give 65536 bytes with the quotes, and 256 × 65536 = 16777216 is accepted.
  emit("wide", std::string(65534, 'y'));  // 256 × 64 KiB: at the bound
  EXPECT_EQ(page->messages.size(), 256u);
}

// The order between threads is left open. What must hold is that an emit reaches both listeners as
// one step, so that they see the same sequence.
TEST_F(Events, NativeEmitsFromManyThreadsKeepEachThreadsOrder) {
  listen("tick", 1);
  listen("tick", 2);
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([this, t] {
      // The payload [t, i] names the thread and its count, which is what the order is checked by
      // afterwards.
      for (int i = 0; i < kPerThread; ++i) service.emit("tick", {t, i});
    });
  // All threads are joined before the sink is read, so nothing is written to it during the checks.
  for (auto& thread : threads) thread.join();

  // Both listeners get the same sequence, with consecutive indexes, and every thread's
  // emits in the order it made them.
  std::vector<json> per_channel[3];
  // Slot 0 stays empty because the channels are numbered 1 and 2.
  for (const auto& m : page->messages) {
    const auto channel = m["id"].get<std::uint32_t>();
    // Compared before the message is stored: the index must equal the number of messages the
    // channel already had.
    EXPECT_EQ(m["index"].get<std::size_t>(), per_channel[channel].size());
    per_channel[channel].push_back(m["message"]["payload"]);
  }
  EXPECT_EQ(per_channel[1], per_channel[2]);
  ASSERT_EQ(per_channel[1].size(), 3u * kPerThread);
  // Holds the next count expected from each thread. [0,0], [2,0], [0,1] passes, while [0,1] before
  // [0,0] fails.
  int next[3] = {0, 0, 0};
  for (const auto& p : per_channel[1]) {
    const int t = p[0], i = p[1];
    EXPECT_EQ(i, next[t]++);
  }
}

}  // namespace
}  // namespace velumo::events
