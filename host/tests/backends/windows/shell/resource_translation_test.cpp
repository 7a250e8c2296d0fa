// The app-local origin's requests: which ones are the page's files, which bridge calls, and
// how a call and its answer translate, as on the GTK backend's ipc:// edge.
#include "backends/windows/shell/resource_translation.h"

#include <gtest/gtest.h>

namespace velumo::platform::win_shell {
namespace {

// Shared by the tests below, which only read it. The first word names the host, the second the
// path for bridge calls.
const WebOrigins kVelumoOrigins = web_origins("velumo", "ipc");

TEST(WebOrigins, AreTheAppWordUnderLocalhostAndItsIpcPath) {
  EXPECT_EQ(kVelumoOrigins.app, "http://velumo.localhost");
  // The base has no slash at its end, so a call's URL is this text, a slash and the operation.
  EXPECT_EQ(kVelumoOrigins.ipc_base, "http://velumo.localhost/ipc");
}

// The origin decides first, then the path, and the method matters only below /ipc/: a POST there
// is a call and another method is WrongMethod, while elsewhere on the origin it makes no
// difference.
TEST(RequestRoute, FollowsOriginPathAndMethod) {
  struct Case {
    const char* method;
    const char* uri;
    RequestRoute route;
  };
  // Several rows guard against plain prefix comparison: velumo.localhostx, velumo.localhost:8080
  // and /ipcx all begin with an accepted text, but the next character is wrong. Letter case counts
  // as well, so /IPC/ is an asset path and "post" is not POST.
  const Case cases[] = {
      {"GET", "http://velumo.localhost/", RequestRoute::Asset},
      {"GET", "http://velumo.localhost", RequestRoute::Asset},
      {"GET", "http://velumo.localhost/assets/index-DWNINB_V.js?v=2#x", RequestRoute::Asset},
      // The asset handler answers any method (a form's POST gets the document).
      {"POST", "http://velumo.localhost/index.html", RequestRoute::Asset},
      {"POST", "http://velumo.localhost/ipc/writeBinaryFile", RequestRoute::Bridge},
      {"POST", "http://velumo.localhost/ipc/write%20file?x=1", RequestRoute::Bridge},
      // A preflight, or a GET of a call's URL, is no call.
      {"OPTIONS", "http://velumo.localhost/ipc/writeBinaryFile", RequestRoute::WrongMethod},
      {"GET", "http://velumo.localhost/ipc/writeBinaryFile", RequestRoute::WrongMethod},
      {"post", "http://velumo.localhost/ipc/writeBinaryFile", RequestRoute::WrongMethod},
      // Only the ipc folder itself, not names that begin like it.
      {"POST", "http://velumo.localhost/ipc", RequestRoute::Asset},
      {"POST", "http://velumo.localhost/ipcx/writeBinaryFile", RequestRoute::Asset},
      {"POST", "http://velumo.localhost/IPC/writeBinaryFile", RequestRoute::Asset},
      // Other origins, however close.
      {"GET", "http://velumo.localhost.example.com/", RequestRoute::Foreign},
      {"GET", "http://velumo.localhostx/", RequestRoute::Foreign},
      {"GET", "https://velumo.localhost/", RequestRoute::Foreign},
      {"GET", "http://velumo.localhost:8080/", RequestRoute::Foreign},
      {"POST", "http://ipc.localhost/writeBinaryFile", RequestRoute::Foreign},
  };
  // The header list is left empty, as no row's route depends on headers.
  for (const Case& c : cases)
    EXPECT_EQ(route_request({c.method, c.uri, {}}, kVelumoOrigins), c.route) << c.method << " " << c.uri;
}

TEST(BridgeCallFromRequest, TakesTheKeyTheRawBodyMarkAndTheNamedTextsFromTheHeaders) {
  // The operation is what follows /ipc/ up to the question mark, percent-decoded after the cut:
  // write%20Binary%2FFile becomes "write Binary/File", its slash part of the name. The headers mix
  // upper and lower case and give the path twice.
  const ResourceRequest request{"POST",
                                "http://velumo.localhost/ipc/write%20Binary%2FFile?ignored#too",
                                {{"Velumo-Key", "k-123"},
                                 {"Content-Type", "application/octet-stream"},
                                 {"Path", "C%3A%5Cobr%C3%A1zek.png"},
                                 {"options", "{}"},
                                 {"PATH", "last one wins"}}};
  // The body is handed over beside the request, and the page's URL comes from the caller, not from
  // a header.
  const bridge::BridgeCall call = bridge_call(request, {1, 2, 255}, "http://velumo.localhost/");
  // The application/octet-stream content type alone selects this transport; the body's bytes are
  // not looked at.
  EXPECT_EQ(call.transport, bridge::Transport::RawRequest);
  EXPECT_EQ(call.operation, "write Binary/File");
  EXPECT_EQ(call.key, "k-123");
  EXPECT_EQ(call.page_url, "http://velumo.localhost/");
  EXPECT_EQ(call.body, (std::vector<std::uint8_t>{1, 2, 255}));
  // The key and the content type are the edge's own, not the handler's texts.
  const std::map<std::string, std::string> texts{{"path", "last one wins"}, {"options", "{}"}};
  // Names are lower-cased before they become keys, so "Path" and "PATH" are one entry and the
  // later value replaces the earlier.
  EXPECT_EQ(call.headers, texts);
  // Nothing in the request names a window or web view; both labels are fixed.
  EXPECT_EQ(call.window_label, "main");
  EXPECT_EQ(call.webview_label, "main");
}

TEST(BridgeCallFromRequest, IsAJsonRequestUnlessTheBodyIsMarkedRaw) {
  // application/x-octet-stream is here because it resembles the raw mark without being it. The
  // empty entry stands for a request with no content type at all.
  for (const char* type : {"application/json", "text/plain;charset=UTF-8", "application/x-octet-stream", ""}) {
    ResourceRequest request{"POST", "http://velumo.localhost/ipc/op", {{"Velumo-Key", "k"}}};
    // Adds the header only for a real type, so the last round tests a missing header, not an empty
    // one.
    if (*type) request.headers.emplace_back("content-type", type);
    EXPECT_EQ(bridge_call(request, {}, "").transport, bridge::Transport::JsonRequest) << type;
  }
  const ResourceRequest typed{
      "POST", "http://velumo.localhost/ipc/op", {{"content-type", "application/octet-stream; x=1"}}};
  // Parameters after the semicolon do not count: "application/octet-stream; x=1" is still the raw
  // mark.
  EXPECT_EQ(bridge_call(typed, {}, "").transport, bridge::Transport::RawRequest);
  // No key header: an empty key, which the dispatcher drops.
  EXPECT_EQ(bridge_call(typed, {}, "").key, "");
}

TEST(OutcomeResponse, IsTheResultOrTheErrorAsJsonWithTheOriginAllowed) {
  const ResourceResponse ok = outcome_response(bridge::BridgeOutcome::ok(R"({"written":3})"), kVelumoOrigins.app);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.reason, "OK");
  // A result is already JSON, so its text goes out unchanged; quoting it again would give the page
  // a string instead of an object.
  EXPECT_EQ(std::string(ok.body.begin(), ok.body.end()), R"({"written":3})");
  // The same headers are expected for the error below, so the page can read both answers as JSON.
  const HttpHeaders headers{{"Content-Type", "application/json"},
                            {"Access-Control-Allow-Origin", "http://velumo.localhost"}};
  EXPECT_EQ(ok.headers, headers);

  // The error text becomes a JSON string; bytes that are not UTF-8 become U+FFFD.
  const ResourceResponse refused =
      outcome_response(bridge::BridgeOutcome::error("Command \"x\"\n not allowed \xff"), kVelumoOrigins.app);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.reason, "Bad Request");
  // Traced through: the text gains outer quotes, each inner quote a backslash, the line break
  // becomes \n, and the lone byte FF becomes EF BF BD, which is U+FFFD in UTF-8.
  EXPECT_EQ(std::string(refused.body.begin(), refused.body.end()), "\"Command \\\"x\\\"\\n not allowed \xEF\xBF\xBD\"");
  EXPECT_EQ(refused.headers, headers);
}

// An asset's status, headers and body pass through as they are; only the reason phrase is added,
// looked up from the status.
TEST(AssetAndRefusalResponses, KeepTheHandlersAnswerAndSayWhyOtherwise) {
  assets::AssetResponse asset{
      500, "text/plain", {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "o"}}, {'x'}};
  const ResourceResponse served = asset_response(asset);
  EXPECT_EQ(served.status, 500);
  EXPECT_EQ(served.reason, "Internal Server Error");
  EXPECT_EQ(served.headers, asset.headers);
  EXPECT_EQ(served.body, asset.body);

  const ResourceResponse wrong = wrong_method_response(kVelumoOrigins.app);
  EXPECT_EQ(wrong.status, 405);
  EXPECT_EQ(wrong.reason, "Method Not Allowed");
  // A 405 answer has to list the accepted methods in Allow. Searching for the pair leaves the
  // other headers and their order free.
  EXPECT_NE(std::find(wrong.headers.begin(), wrong.headers.end(), std::pair<std::string, std::string>("Allow", "POST")),
            wrong.headers.end());
  EXPECT_EQ(not_found_response().status, 404);
}

// An empty string and no value mean different things: no headers at all is a valid block, while
// nullopt says that a header was refused.
TEST(HeaderBlock, JoinsHeadersAndRefusesOnesThatWouldAddLines) {
  EXPECT_EQ(header_block({}), "");
  // CR LF stands between the headers only, with none after the last.
  EXPECT_EQ(header_block({{"Content-Type", "text/html"}, {"Access-Control-Allow-Origin", "http://velumo.localhost"}}),
            "Content-Type: text/html\r\nAccess-Control-Allow-Origin: http://velumo.localhost");
  // Tab is a control character, yet HTTP allows it inside a value, so it must survive the check
  // that refuses the others.
  EXPECT_EQ(header_block({{"X", "a\tb"}}), "X: a\tb");
  // The first four have a line break, a zero or DEL in the value; the last three have a name with
  // a space, a colon or nothing in it. The explicit length 3 keeps the zero byte, where a plain
  // literal would end at "a".
  const HttpHeaders refused[] = {
      {{"X", "a\r\nSet-Cookie: y"}},
      {{"X", "a\nb"}},
      {{"X", std::string("a\0b", 3)}},
      {{"X", "a\x7f"}},
      {{"Bad Name", "v"}},
      {{"X:Y", "v"}},
      {{"", "v"}},
  };
  // One bad header refuses the whole block; it is not left out or repaired.
  for (const HttpHeaders& headers : refused) EXPECT_EQ(header_block(headers), std::nullopt) << headers.front().first;
}

TEST(AppUrl, IsTheOriginOrAPathBelowIt) {
  EXPECT_TRUE(is_app_url("http://velumo.localhost", kVelumoOrigins.app));
  EXPECT_TRUE(is_app_url("http://velumo.localhost/", kVelumoOrigins.app));
  EXPECT_TRUE(is_app_url("http://velumo.localhost/x?y", kVelumoOrigins.app));
  EXPECT_FALSE(is_app_url("http://velumo.localhost.evil.example/", kVelumoOrigins.app));
  EXPECT_FALSE(is_app_url("http://velumo.localhost@evil.example/", kVelumoOrigins.app));
  EXPECT_FALSE(is_app_url("about:blank", kVelumoOrigins.app));
  EXPECT_FALSE(is_app_url("", kVelumoOrigins.app));
}

}  // namespace
}  // namespace velumo::platform::win_shell
