// Channel messages after a reload: the new page numbers its channels from 1 again, so a
// message of a channel the old page opened must not reach it.
#include "bridge/page_channels.h"

#include <gtest/gtest.h>

#include <deque>

#include "bridge/dispatcher.h"
#include "support/invoke_key.h"

namespace velumo::bridge {
namespace {

using test::kInvokeKey;

// The main loop as a queue the test runs, and the page as the messages it got.
struct FakeMain {
  std::deque<std::function<void()>> tasks;
  std::vector<std::string> page;
  PageChannels channels{
      [this](std::function<void()> task) { tasks.push_back(std::move(task)); },
      [this](const std::string& json) { page.push_back(json); }};
  void run() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
};

TEST(PageChannels, MessagesOfAnEarlierPageAreDroppedEvenWhenQueuedBeforeTheReload) {
  FakeMain main;
  Channel old_download(main.channels.sink_for_current_page(), 1);
  old_download.send("queued before the reload");
  EXPECT_TRUE(main.page.empty());  // handed over on the main thread only

  main.channels.next_page();
  Channel fresh(main.channels.sink_for_current_page(), 1);
  fresh.send("for the new page");
  old_download.send("after the reload");
  old_download.close();
  fresh.close();
  main.run();
  EXPECT_EQ(main.page, (std::vector<std::string>{R"({"id":1,"index":0,"message":"for the new page"})",
                                                 R"({"end":1,"id":1})"}));
}

// Through the dispatcher: a download started by the old page keeps running across the
// reload; the new page's channel with the same id hears only its own call.
TEST(PageChannels, TheDispatcherGivesEachCallTheChannelsOfThePageThatMadeIt) {
  FakeMain main;
  std::vector<std::unique_ptr<Channel>> open;
  OperationRegistry ops;
  ops["downloadUpdate"] = {[&open](InvokeRequest call, Responder r) {
    open.push_back(std::make_unique<Channel>(call.channels, *parse_channel_ref(call.args.at("onEvent"))));
    r.resolve_null();
  }, Access::App};
  PermissionList list = build_permission_list(ops);
  Dispatcher d(kInvokeKey, "velumo://localhost", std::move(list), std::move(ops), main.channels);
  auto download = [&d] {
    const std::string body = R"({"rid":0,"onEvent":"__CHANNEL__:1"})";
    BridgeCall call;
    call.key = kInvokeKey;
    call.operation = "downloadUpdate";
    call.page_url = "velumo://localhost/";
    call.body.assign(body.begin(), body.end());
    d.dispatch(std::move(call), [](BridgeOutcome o) { EXPECT_EQ(o.kind, BridgeOutcome::Kind::Ok); });
  };
  download();
  d.page_gone();
  download();
  ASSERT_EQ(open.size(), 2u);
  open[0]->send("old");
  open[1]->send("new");
  open[0]->close();
  main.run();
  EXPECT_EQ(main.page, std::vector<std::string>{R"({"id":1,"index":0,"message":"new"})"});
}

}  // namespace
}  // namespace velumo::bridge
