// The web view's glue, run against test doubles of the SDK's interfaces (webview2_doubles.h)
// as it runs against WebView2: features, scripts and the first navigation, the app-local
// origin's requests, bridge calls by web message and by request, the navigation policy,
// messages to the page.
#include "backends/windows/shell/webview_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shlwapi.h>

#include <thread>

#include "bridge/dispatcher.h"
#include "bridge/permissions.h"
#include "main_loop_pump.h"
#include "webview2_doubles.h"

namespace velumo::platform::win_shell {
namespace {

using namespace fakes;  // the doubles and the loop
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The last test spells this text out again inside its JSON message, so the two must be changed
// together.
constexpr char kSessionTestKey[] = "0123456789abcdefghij";

// The stream gets its own copy of the bytes, so the string may go away before the stream is read.
// The length is passed as a UINT, so the input must stay below 4 GiB.
ComPtr<IStream> memory_stream_of(const std::string& bytes) {
  ComPtr<IStream> stream;
  *stream.GetAddressOf() =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  return stream;
}

// Converts byte by byte with the length kept, so a zero byte does not end the text.
std::string bytes_as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A test builds settings, attaches a session to the fake view, then fires the handlers the session
// registered there through request, message and navigate. The callbacks in the settings capture
// this fixture and record what arrives, so a session must not outlive the fixture. The tests keep
// it in a local for that reason.
class WebViewSessionTest : public ::testing::Test {
 protected:
  // Calls the session hands on, with their replies, in order.
  std::vector<bridge::BridgeCall> calls;
  // The reply at an index belongs to the call at the same index. Holding them here lets a test
  // choose when and on which thread to answer, or let go of a reply without using it.
  std::vector<BridgeReply> replies;
  std::vector<std::string> asset_urls;
  std::vector<std::string> failures;
  int pages_gone = 0;
  int ready = 0;

  // Both doubles are made anew for each test. A test that needs another kind of view replaces the
  // pointer before it calls attached, since the handlers are registered on the view passed in
  // there.
  ComPtr<FakeEnvironment> environment = Make<FakeEnvironment>();
  ComPtr<FakeWebView> view = Make<FakeWebView>();

  // Two scripts by default, so that a test can see the second one wait for the first.
  SessionSettings settings(std::vector<std::string> scripts = {"window.first = 1;", "window.second = 2;"}) {
    SessionSettings s;
    s.origins = web_origins("velumo", "ipc");
    s.user_scripts = std::move(scripts);
    // The answer is the same 200 page for any URL. Tests learn what was asked for from asset_urls,
    // not from the body.
    s.serve_asset = [this](const std::string& url) {
      asset_urls.push_back(url);
      return assets::AssetResponse{
          200,
          "text/html",
          {{"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", "http://velumo.localhost"}},
          {'<', 'p', '>'}};
    };
    s.on_bridge_call = [this](bridge::BridgeCall call, BridgeReply reply) {
      calls.push_back(std::move(call));
      replies.push_back(std::move(reply));
    };
    s.on_page_gone = [this] { ++pages_gone; };
    s.ready = [this] { ++ready; };
    s.failed = [this](std::string error) { failures.push_back(std::move(error)); };
    return s;
  }

  // A failed attach is reported but does not stop the test, and the session is returned all the
  // same. The caller must keep the pointer, because dropping it destroys the session. A test that
  // expects attach to fail makes its own session instead.
  std::unique_ptr<WebViewSession> attached(SessionSettings s) {
    auto session = std::make_unique<WebViewSession>(std::move(s));
    auto done = session->attach(environment, view);
    EXPECT_TRUE(done) << (done ? "" : done.error().message);
    return session;
  }

  // Calls the registered handler directly, without looking at the view's filters, so a session
  // must be attached first. The arguments are returned because the answer may be set on them
  // later, after the loop has run.
  ComPtr<FakeRequestArgs> request(const wchar_t* method, const wchar_t* uri, WideHeaders headers = {},
                                  ComPtr<IStream> body = nullptr) {
    auto args = Make<FakeRequestArgs>(Make<FakeRequest>(method, uri, std::move(headers), std::move(body)));
    EXPECT_EQ(view->resource_requested->Invoke(view.Get(), args.Get()), S_OK);
    return args;
  }

  // Passing nullopt makes a message that carries no text. The source is the address of the sending
  // page, which the session reads from the event.
  void message(std::optional<std::wstring> text, std::wstring source = L"http://velumo.localhost/") {
    auto args = Make<FakeWebMessageArgs>(std::move(text), std::move(source));
    EXPECT_EQ(view->message_received->Invoke(view.Get(), args.Get()), S_OK);
  }

  // Returns whether the session cancelled the navigation. The double loads nothing, so an allowed
  // address here is simply how tests tell the session that the old page is going.
  BOOL navigate(const wchar_t* uri) {
    auto args = Make<FakeNavigationArgs>(uri);
    view->navigation_starting->Invoke(view.Get(), args.Get());
    return args->cancelled;
  }
};

TEST_F(WebViewSessionTest, SetsEveryFeatureThroughTheInterfaceThatHasIt) {
  auto session = attached(settings());
  // The whole map is compared, so a feature that is set without being listed fails the test just
  // as a missing one does.
  const std::map<std::string, BOOL> expected{
      {"IsStatusBarEnabled", FALSE},
      {"AreDefaultContextMenusEnabled", TRUE},
      {"AreBrowserAcceleratorKeysEnabled", TRUE},
      {"IsZoomControlEnabled", FALSE},
      {"IsPinchZoomEnabled", FALSE},
      {"IsSwipeNavigationEnabled", FALSE},
      {"AreDevToolsEnabled", FALSE},
      {"IsScriptEnabled", TRUE},
      {"IsGeneralAutofillEnabled", TRUE},
      {"IsNonClientRegionSupportEnabled", TRUE},
      {"IsWebMessageEnabled", TRUE},
  };
  EXPECT_EQ(view->settings->set, expected);
}

TEST_F(WebViewSessionTest, AnOlderRuntimeKeepsItsDefaultsForTheFeaturesItLacks) {
  // The view is swapped before attaching. Its settings object stops at the fourth interface, so
  // features from later ones cannot be set.
  view = Make<FakeWebView>(Make<FakeSettings>(4));
  auto session = attached(settings());
  EXPECT_EQ(view->settings->set.count("IsGeneralAutofillEnabled"), 1u);  // Settings4
  EXPECT_EQ(view->settings->set.count("IsPinchZoomEnabled"), 0u);        // Settings5
  EXPECT_EQ(view->settings->set.count("IsSwipeNavigationEnabled"), 0u);  // Settings6
  EXPECT_EQ(view->settings->set.count("IsNonClientRegionSupportEnabled"), 0u);
  // Missing features are no error: the start still runs through to the first navigation.
  EXPECT_EQ(view->navigations, (std::vector<std::wstring>{L"http://velumo.localhost/"}));
}

TEST_F(WebViewSessionTest, AFeatureTheRuntimeRefusesFailsTheSetUpBeforeAnythingIsRegistered) {
  // The refused feature is neither the first nor the last in the list above, so an attach that
  // ignores single failures would be caught.
  view->settings->refuse = "AreDevToolsEnabled";
  WebViewSession session(settings());
  auto done = session.attach(environment, view);
  ASSERT_FALSE(done);
  EXPECT_THAT(done.error().message, StartsWith("cannot set developer tools: "));
  // Nothing may be left on the view after a failed attach, as a handler left there would still be
  // called for a session that never started.
  EXPECT_TRUE(view->filters.empty());
  EXPECT_FALSE(view->message_received);
  EXPECT_TRUE(view->scripts.empty());
  EXPECT_TRUE(view->navigations.empty());
}

TEST_F(WebViewSessionTest, ScriptsGoInOneAtATimeInOrderAndTheFirstNavigationWaitsForTheLast) {
  // Completions are held back until complete_scripts is called, which makes the waiting between
  // the steps visible.
  view->scripts_complete_at_once = false;
  // The second script ends in a line comment. Without the line break that the wrapper puts before
  // its closing brace, the brace would become part of that comment and the script would not parse.
  auto session = attached(settings({"window.first = 1;", "window.second = 2; // ends with a comment"}));
  ASSERT_EQ(view->scripts.size(), 1u);
  // The condition lets a script act only in the top window; in a frame, window and window.top
  // differ.
  EXPECT_EQ(view->scripts[0], L"if (window === window.top) {\nwindow.first = 1;\n}");
  EXPECT_TRUE(view->navigations.empty());
  // Completing the first script is what makes the session add the second. The navigation must
  // still wait, or the page could run before its scripts are in place.
  view->complete_scripts();
  ASSERT_EQ(view->scripts.size(), 2u);
  EXPECT_EQ(view->scripts[1], L"if (window === window.top) {\nwindow.second = 2; // ends with a comment\n}");
  EXPECT_TRUE(view->navigations.empty());
  EXPECT_EQ(ready, 0);
  view->complete_scripts();
  EXPECT_EQ(view->navigations, (std::vector<std::wstring>{L"http://velumo.localhost/"}));
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(failures.empty());
}

TEST_F(WebViewSessionTest, AScriptThatCannotBeAddedFailsTheStartAndOpensNothing) {
  view->scripts_complete_at_once = false;
  auto session = attached(settings());
  // Here the failure arrives in the completion, after the add itself was accepted.
  view->complete_scripts(E_ACCESSDENIED);
  EXPECT_EQ(view->scripts.size(), 1u);  // the second is not tried
  EXPECT_TRUE(view->navigations.empty());
  EXPECT_EQ(ready, 0);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0], StartsWith("cannot add the page scripts: "));

  // Refused at once, as a closed view refuses.
  auto refused = Make<FakeWebView>();
  refused->refuse_scripts = E_UNEXPECTED;
  view = refused;
  failures.clear();
  // The list was cleared, so the one failure counted below belongs to this second session. The
  // first is still alive, attached to the earlier view.
  auto second = attached(settings());
  EXPECT_TRUE(view->navigations.empty());
  EXPECT_EQ(failures.size(), 1u);
}

TEST_F(WebViewSessionTest, TheOriginsRequestsAreTheHostsAndFilesComeFromTheAssetHandler) {
  auto session = attached(settings());
  // One filter with a wildcard and all contexts covers the origin, so pages, images and fetches
  // all raise the event.
  ASSERT_EQ(view->filters.size(), 1u);
  EXPECT_EQ(view->filters[0].first, L"http://velumo.localhost/*");
  EXPECT_EQ(view->filters[0].second, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);

  // The asset handler gets the full address, query included; the session does not cut it down
  // first.
  auto args = request(L"GET", L"http://velumo.localhost/assets/x.css?v=1");
  EXPECT_EQ(asset_urls, (std::vector<std::string>{"http://velumo.localhost/assets/x.css?v=1"}));
  ASSERT_TRUE(args->response);
  EXPECT_EQ(args->response->status, 200);
  EXPECT_EQ(args->response->reason, L"OK");
  EXPECT_EQ(args->response->headers,
            L"Content-Type: text/html\r\nAccess-Control-Allow-Origin: http://velumo.localhost");
  EXPECT_EQ(args->response->body(), "<p>");
  EXPECT_FALSE(args->deferral);  // answered inside the event

  // Refusals are answered too: nothing of the origin goes on to the network.
  auto preflight = request(L"OPTIONS", L"http://velumo.localhost/ipc/writeBinaryFile");
  // The path is a bridge path, but OPTIONS is not a call: it gets a 405 and never reaches
  // on_bridge_call.
  ASSERT_TRUE(preflight->response);
  EXPECT_EQ(preflight->response->status, 405);
  // The filter would not let this address through, but the helper skips it. The session therefore
  // checks the origin itself and answers 404.
  auto foreign = request(L"GET", L"http://other.localhost/");
  ASSERT_TRUE(foreign->response);
  EXPECT_EQ(foreign->response->status, 404);
  EXPECT_TRUE(calls.empty());
}

TEST_F(WebViewSessionTest, ARawBodyCallIsReadOffTheMainThreadAndAnsweredWhenTheDispatcherAnswers) {
  auto session = attached(settings());
  // A resource request does not carry the page's address as a web message does, so the call's
  // page_url is expected to come from the view's source.
  view->source = L"http://velumo.localhost/index.html";
  const std::string bytes(5 << 20, '\x7f');  // a picture's worth
  auto args =
      request(L"POST", L"http://velumo.localhost/ipc/writeBinaryFile",
              {{L"Velumo-Key", L"k-raw"}, {L"Content-Type", L"application/octet-stream"}, {L"path", L"C%3A%5Ca.png"}},
              memory_stream_of(bytes));
  // With a body to read, the handler takes a deferral and returns with no response, which keeps
  // the request open past the event.
  ASSERT_TRUE(args->deferral);
  EXPECT_FALSE(args->response);
  ASSERT_TRUE(pump_until([&] { return !calls.empty(); }));
  const bridge::BridgeCall& call = calls[0];
  // The octet-stream content type goes with RawRequest. The next test sends neither content type
  // nor body and gets JsonRequest.
  EXPECT_EQ(call.transport, bridge::Transport::RawRequest);
  EXPECT_EQ(call.operation, "writeBinaryFile");
  EXPECT_EQ(call.key, "k-raw");
  EXPECT_EQ(call.page_url, "http://velumo.localhost/index.html");
  // Header values are passed on as they came, still percent-encoded.
  EXPECT_EQ(call.headers.at("path"), "C%3A%5Ca.png");
  EXPECT_TRUE(call.body.size() == bytes.size() && bytes_as_text(call.body) == bytes);
  EXPECT_FALSE(args->response);

  // The answer may come from any thread; the response is made on the main thread.
  std::thread([reply = replies[0]] { reply(bridge::BridgeOutcome::ok("null")); }).join();
  // The reply only queues work for the main thread, so the loop has to run before the deferral is
  // completed.
  ASSERT_TRUE(pump_until([&] { return args->deferral->completed > 0; }));
  ASSERT_TRUE(args->response);
  EXPECT_EQ(args->response->status, 200);
  EXPECT_EQ(args->response->body(), "null");
  EXPECT_THAT(args->response->headers, HasSubstr(L"Content-Type: application/json"));
  // Another turn of the loop would bring out a second completion or a second response; both must
  // stay at one.
  pump_waiting();
  EXPECT_EQ(args->deferral->completed, 1);
  EXPECT_EQ(args->responses, 1);
}

TEST_F(WebViewSessionTest, ARawCallsErrorIsA400WithTheTextAndACallWithoutABodyHasAnEmptyOne) {
  auto session = attached(settings());
  auto args = request(L"POST", L"http://velumo.localhost/ipc/op", {{L"Velumo-Key", L"k"}});
  ASSERT_EQ(calls.size(), 1u);  // no body to read: dispatched at once
  EXPECT_TRUE(calls[0].body.empty());
  EXPECT_EQ(calls[0].transport, bridge::Transport::JsonRequest);
  // The error text comes back as a JSON string, which is why the expected body includes the
  // quotes.
  replies[0](bridge::BridgeOutcome::error("Command op not allowed by ACL"));
  ASSERT_TRUE(pump_until([&] { return args->response; }));
  EXPECT_EQ(args->response->status, 400);
  EXPECT_EQ(args->response->body(), "\"Command op not allowed by ACL\"");
}

TEST_F(WebViewSessionTest, ADroppedRawCallWaitsUntilItsPageGoesAndAnAbandonedOneIsEnded) {
  auto session = attached(settings());
  // The session does not judge the key; both requests are handed on. What sets them apart is only
  // how the test treats their replies.
  auto dropped = request(L"POST", L"http://velumo.localhost/ipc/op", {{L"Velumo-Key", L"wrong"}});
  auto abandoned = request(L"POST", L"http://velumo.localhost/ipc/op", {{L"Velumo-Key", L"k"}});
  ASSERT_EQ(replies.size(), 2u);
  replies[0](bridge::BridgeOutcome::drop());
  // A handler that lets its responder go without an answer.
  replies[1] = nullptr;
  // The fixture held the only reply the test could use, so clearing it releases the responder.
  // That must end the request, which would otherwise stay open for as long as the page lives.
  ASSERT_TRUE(pump_until([&] { return abandoned->deferral->completed == 1; }));
  EXPECT_EQ(abandoned->response->status, 400);
  EXPECT_EQ(abandoned->response->body(), "\"the call was left unanswered\"");
  // Gives the dropped call the chance to be answered by mistake before checking that it is still
  // open.
  pump_waiting();
  EXPECT_FALSE(dropped->response);
  EXPECT_EQ(dropped->deferral->completed, 0);

  EXPECT_FALSE(navigate(L"http://velumo.localhost/"));  // a reload
  // Checked without pumping: the open request is ended inside the navigation handler itself, once.
  EXPECT_EQ(dropped->deferral->completed, 1);
  ASSERT_TRUE(dropped->response);
  EXPECT_EQ(dropped->response->status, 404);
}

TEST_F(WebViewSessionTest, WebMessagesAreCallsAndTheirRepliesGoBackAsStrings) {
  auto session = attached(settings());
  // The number before the first colon is the page's id for the call. It is put in front of the
  // reply, so the page can match the two.
  message(L"7:{\"key\":\"k\",\"operation\":\"recallToken\",\"args\":{}}", L"http://velumo.localhost/index.html");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].transport, bridge::Transport::ScriptMessage);
  EXPECT_EQ(calls[0].operation, "recallToken");
  EXPECT_EQ(calls[0].page_url, "http://velumo.localhost/index.html");  // the sender, not the view's URL

  std::thread([reply = replies[0]] { reply(bridge::BridgeOutcome::ok("\"token\"")); }).join();
  EXPECT_TRUE(view->string_posts.empty());  // through the main loop
  ASSERT_TRUE(pump_until([&] { return !view->string_posts.empty(); }));
  // The outcome's value is already JSON and is inserted as it is: "token" with its quotes becomes
  // the value, not a string within a string.
  EXPECT_EQ(view->string_posts, (std::vector<std::wstring>{L"7:{\"ok\":true,\"value\":\"token\"}"}));
  // Replies use the string channel, while send_to_page uses the JSON one, so the page can tell
  // them apart.
  EXPECT_TRUE(view->json_posts.empty());

  // Not the bridge's: no call.
  message(std::nullopt);
  // This one has no number before the JSON; the next has a number but no JSON after it.
  message(L"{\"key\":\"k\",\"operation\":\"x\"}");
  message(L"8:not json");
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(WebViewSessionTest, RepliesToAPageThatHasGoneAreDropped) {
  auto session = attached(settings());
  message(L"1:{\"key\":\"k\",\"operation\":\"slow\"}");
  message(L"2:{\"key\":\"k\",\"operation\":\"dropped\"}");
  // The navigation comes before either answer, so both calls belong to a page that is gone when
  // their replies are used.
  EXPECT_FALSE(navigate(L"http://velumo.localhost/"));
  // The new page's call 1 must not get the old page's answer.
  replies[0](bridge::BridgeOutcome::ok("\"late\""));
  replies[1](bridge::BridgeOutcome::drop());
  // A reply that was wrongly queued would be posted in this turn of the loop.
  pump_waiting();
  EXPECT_TRUE(view->string_posts.empty());
}

TEST_F(WebViewSessionTest, TheViewStaysOnTheAppOrigin) {
  auto session = attached(settings());
  // The flag says whether the navigation must be cancelled. The velumo.localhost.example.com case
  // begins with the app's own host name, so a plain prefix match on the host would let it through.
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"http://velumo.localhost/", false},      {L"http://velumo.localhost/index.html?x#y", false},
      {L"https://example.com/", true},           {L"http://velumo.localhost.example.com/", true},
      {L"file:///C:/Users/a/obrazek.png", true}, {L"about:blank", true},
      {L"data:text/html,<p>x</p>", true},
  };
  // Counting starts from the current value, so the test does not depend on what attaching may have
  // counted.
  int gone = pages_gone;
  for (const auto& [uri, cancelled] : cases) {
    // The message narrows the wide address one character at a time, which works because all the
    // cases are ASCII.
    EXPECT_EQ(navigate(uri) == TRUE, cancelled) << std::string(uri, uri + wcslen(uri));
    // Only a navigation that happens takes the page away.
    if (!cancelled) ++gone;
    EXPECT_EQ(pages_gone, gone);
  }
  auto opened = Make<FakeNewWindowArgs>();
  view->new_window_requested->Invoke(view.Get(), opened.Get());
  EXPECT_TRUE(opened->handled);  // no second window
}

TEST_F(WebViewSessionTest, AFailedProcessIsReloadedOrEndsTheView) {
  auto session = attached(settings());
  const int gone = pages_gone;
  auto render = Make<FakeProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  view->process_failed->Invoke(view.Get(), render.Get());
  // The page's state went with its render process, so it is counted as gone and the view is
  // reloaded once, without reporting a failure.
  EXPECT_EQ(pages_gone, gone + 1);
  EXPECT_EQ(view->reloads, 1);
  EXPECT_TRUE(failures.empty());
  // Without the browser process a reload is no way out, so this ends in the failed callback.
  auto browser = Make<FakeProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  view->process_failed->Invoke(view.Get(), browser.Get());
  EXPECT_EQ(failures, (std::vector<std::string>{"the web view's browser process ended"}));
}

TEST_F(WebViewSessionTest, MessagesToThePageGoAsJsonAtOnceOnTheMainThreadElseThroughTheLoop) {
  auto session = attached(settings());
  session->send_to_page(R"({"id":3,"index":0,"message":"a"})");
  EXPECT_EQ(view->json_posts, (std::vector<std::wstring>{LR"({"id":3,"index":0,"message":"a"})"}));
  // The thread is joined before the count is checked, so the message has been handed over by then.
  // It still is not posted, because the loop has not run yet.
  std::thread([&] { session->send_to_page(R"({"id":3,"end":1})"); }).join();
  EXPECT_EQ(view->json_posts.size(), 1u);
  ASSERT_TRUE(pump_until([&] { return view->json_posts.size() == 2; }));
  EXPECT_EQ(view->json_posts[1], LR"({"id":3,"end":1})");
  EXPECT_TRUE(view->string_posts.empty());
}

TEST_F(WebViewSessionTest, ADetachedSessionLetsGoOfTheViewAndAnswersNothingMore) {
  auto session = attached(settings());
  // Leaves one call open, so that detach happens while a reply is still outstanding.
  message(L"1:{\"key\":\"k\",\"operation\":\"x\"}");
  session->detach();
  EXPECT_FALSE(view->resource_requested);
  EXPECT_FALSE(view->message_received);
  EXPECT_FALSE(view->navigation_starting);
  EXPECT_FALSE(view->new_window_requested);
  EXPECT_FALSE(view->process_failed);
  // Both ways to reach the page are tried after detach, a late reply and a direct message. Neither
  // may touch the view, even after the loop has run.
  replies[0](bridge::BridgeOutcome::ok("1"));
  session->send_to_page("{}");
  pump_waiting();
  EXPECT_TRUE(view->string_posts.empty());
  EXPECT_TRUE(view->json_posts.empty());
}

// The whole road with the real dispatcher and gate: a web message with the key is answered,
// one with a wrong key is not, and a page of another origin is refused by the gate because
// its message names its own source.
TEST_F(WebViewSessionTest, TheDispatcherAnswersWebMessagesByTheSendersOrigin) {
  bridge::OperationRegistry operations;
  operations["getName"] = {[](bridge::InvokeRequest, bridge::Responder r) { r.resolve("Velumo"); },
                           bridge::Access::App};
  // The list is built from the operations before they are moved into the dispatcher; afterwards
  // the map has nothing dependable left to build from.
  bridge::PermissionList list = bridge::build_permission_list(operations);
  // Declared before the session, so it is destroyed after it. The callback below holds it by
  // reference and needs it for as long as the session can hand on calls. The channel sink is
  // empty, as getName only resolves its responder.
  bridge::Dispatcher dispatcher(kSessionTestKey, "http://velumo.localhost", std::move(list), std::move(operations),
                                std::shared_ptr<bridge::ChannelSink>());
  SessionSettings s = settings();
  // Replaces the recording callback, so calls and replies stay empty in this test and only the
  // view's posts show what happened.
  s.on_bridge_call = [&](bridge::BridgeCall call, BridgeReply reply) {
    dispatcher.dispatch(std::move(call), std::move(reply));
  };
  auto session = attached(std::move(s));

  const std::wstring call = LR"({"key":"0123456789abcdefghij","operation":"getName","args":{}})";
  message(L"1:" + call);
  message(L"2:{\"key\":\"not the key\",\"operation\":\"getName\"}");
  // The right key from a foreign page: the call is known and gets an error as its reply, whereas
  // the wrong key in message 2 gets none at all.
  message(L"3:" + call, L"https://evil.example/");
  pump_waiting();
  EXPECT_EQ(view->string_posts,
            (std::vector<std::wstring>{L"1:{\"ok\":true,\"value\":\"Velumo\"}",
                                       L"3:{\"ok\":false,\"error\":\"Command getName not allowed by ACL\"}"}));
}

}  // namespace
}  // namespace velumo::platform::win_shell
