// The WinHTTP client against servers inside the test program, over plain http (the
// request allows insecure transport): what it sends, how it streams, follows, stops and
// fails. Its HTTPS behaviour against the dev service: winhttp_https_test.cpp.
#include "backends/windows/net/winhttp_client.h"

#include <gtest/gtest.h>

#include "backends/windows/net/http_fetch.h"
#include "backends/windows/net/local_http_server.h"

namespace velumo::platform {
namespace {

using std::chrono::milliseconds;
using wintest::fetch;
using wintest::LocalHttpServer;

HttpRequest winhttp_plain_request(const std::string& url) {
  HttpRequest r;
  r.url = url;
  r.user_agent = "velumo-updater/1.0.1";
  r.headers = {{"Accept", "application/json"}, {"X-Empty", ""}};
  r.allow_insecure_transport = true;
  r.timeout = milliseconds(20000);
  return r;
}

bool head_has_line(const std::string& head, const std::string& line) { return head.find(line + "\r\n") != std::string::npos; }

TEST(WinHttpClient, StreamsTheBodyAndSendsTheHeadersInOrder) {
  LocalHttpServer server(LocalHttpServer::replying(
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Reply:  padded \r\nConnection: close\r\n\r\nhello"));
  auto out = fetch(winhttp_plain_request(server.url("/version/x?target=a%2Fb")));
  ASSERT_TRUE(out.result.has_value()) << out.result.error().message;
  ASSERT_TRUE(out.head);
  EXPECT_EQ(out.head->status, 200);
  EXPECT_EQ(out.head->header("content-length"), "5");
  EXPECT_EQ(out.head->header("x-reply"), "padded");
  EXPECT_EQ(out.body, "hello");
  ASSERT_EQ(server.heads().size(), 1u);
  const auto head = server.heads()[0];
  EXPECT_TRUE(head.starts_with("GET /version/x?target=a%2Fb HTTP/1.1\r\n")) << head;
  EXPECT_TRUE(head_has_line(head, "User-Agent: velumo-updater/1.0.1")) << head;
  EXPECT_TRUE(head_has_line(head, "Accept: application/json")) << head;
  EXPECT_NE(head.find("X-Empty:"), std::string::npos) << head;
  EXPECT_EQ(head.find("Cookie"), std::string::npos) << head;
}

TEST(WinHttpClient, TheHeadAloneAndEmptyBodies) {
  {
    LocalHttpServer server(LocalHttpServer::replying("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"));
    auto out = fetch(winhttp_plain_request(server.url()), false);
    ASSERT_TRUE(out.result.has_value()) << out.result.error().message;
    EXPECT_EQ(out.head->status, 404);
    EXPECT_EQ(out.pieces, 0);
  }
  {
    // A length on an answer that has no body is no promise of one.
    LocalHttpServer server(LocalHttpServer::replying("HTTP/1.1 304 Not Modified\r\nContent-Length: 120\r\n\r\n"));
    auto out = fetch(winhttp_plain_request(server.url()));
    ASSERT_TRUE(out.result.has_value()) << out.result.error().message;
    EXPECT_EQ(out.head->status, 304);
    EXPECT_EQ(out.pieces, 0);
  }
  {
    LocalHttpServer server(LocalHttpServer::replying("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"));
    auto out = fetch(winhttp_plain_request(server.url()));
    ASSERT_TRUE(out.result.has_value()) << out.result.error().message;
    ASSERT_TRUE(out.head);
    EXPECT_EQ(out.head->status, 204);
    EXPECT_EQ(out.pieces, 0);
  }
}

TEST(WinHttpClient, OnlyWebSchemesAndHttpsUnlessInsecureIsAllowed) {
  LocalHttpServer server(LocalHttpServer::replying("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  struct Row {
    std::string url;
    bool allow_http;
    std::string error;
  };
  const Row rows[] = {
      {server.url(), false, "error sending request for url (" + server.url() + "): Protocol \"http\" not supported or disabled"},
      {"file:///C:/windows/win.ini", true,
       "error sending request for url (file:///C:/windows/win.ini): Protocol \"file\" not supported or disabled"},
      {"ftp://127.0.0.1/x", true, "error sending request for url (ftp://127.0.0.1/x): Protocol \"ftp\" not supported or disabled"},
  };
  for (const auto& row : rows) {
    auto request = winhttp_plain_request(row.url);
    request.allow_insecure_transport = row.allow_http;
    auto out = fetch(request);
    ASSERT_FALSE(out.result.has_value()) << row.url;
    EXPECT_EQ(out.result.error().message, row.error);
    EXPECT_FALSE(out.head);
  }
  EXPECT_TRUE(server.heads().empty());

  // Headers that would change the request are refused before anything is sent.
  auto injected = winhttp_plain_request(server.url());
  injected.headers = {{"X-A", "1\r\nX-Injected: 2"}};
  EXPECT_EQ(fetch(injected).result.error().message,
            "error sending request for url (" + server.url() + "): failed to parse header value");
  EXPECT_TRUE(server.heads().empty());
}

TEST(WinHttpClient, FollowsRedirectsHopByHop) {
  // The second origin: where credentials must not follow.
  LocalHttpServer other(LocalHttpServer::replying("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nother"));
  LocalHttpServer server([&](LocalHttpServer& s, SOCKET client, const std::string& head) {
    if (head.starts_with("GET /start "))
      s.write(client, "HTTP/1.1 301 Moved Permanently\r\nLocation: next/../same?x=1\r\nContent-Length: 0\r\n\r\n");
    else if (head.starts_with("GET /same?x=1 "))
      s.write(client, "HTTP/1.1 303 See Other\r\nLocation: " + other.url("/far") + "\r\nContent-Length: 0\r\n\r\n");
    else if (head.starts_with("GET /to-file "))
      s.write(client, "HTTP/1.1 302 Found\r\nLocation: file:///C:/windows/win.ini\r\nContent-Length: 0\r\n\r\n");
    else
      s.write(client, "HTTP/1.1 307 Temporary Redirect\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
    return false;
  });
  auto request = winhttp_plain_request(server.url("/start"));
  request.headers = {{"Authorization", "Bearer secret"}, {"Cookie", "a=b"}, {"X-Kept", "1"}};
  auto out = fetch(request);
  ASSERT_TRUE(out.result.has_value()) << out.result.error().message;
  EXPECT_EQ(out.head->status, 200);
  EXPECT_EQ(out.body, "other");
  const auto heads = server.heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_TRUE(head_has_line(heads[1], "Authorization: Bearer secret")) << "same origin: kept\n" << heads[1];
  ASSERT_EQ(other.heads().size(), 1u);
  const auto remote = other.heads()[0];
  EXPECT_TRUE(remote.starts_with("GET /far HTTP/1.1\r\n")) << remote;
  EXPECT_EQ(remote.find("Authorization"), std::string::npos) << remote;
  EXPECT_EQ(remote.find("Cookie"), std::string::npos) << remote;
  EXPECT_TRUE(head_has_line(remote, "X-Kept: 1")) << remote;
  EXPECT_TRUE(head_has_line(remote, "User-Agent: velumo-updater/1.0.1")) << remote;

  auto to_file = fetch(winhttp_plain_request(server.url("/to-file")));
  EXPECT_EQ(to_file.result.error().message,
            "error sending request for url (" + server.url("/to-file") + "): Protocol \"file\" not supported or disabled");
  EXPECT_FALSE(to_file.head);

  const auto before = server.heads().size();
  auto looping = fetch(winhttp_plain_request(server.url("/loop")));
  EXPECT_EQ(looping.result.error().message,
            "error sending request for url (" + server.url("/loop") + "): Maximum (10) redirects followed");
  EXPECT_EQ(server.heads().size() - before, 11u) << "the request and ten redirects";
}

TEST(WinHttpClient, ABodyCutShortIsABodyError) {
  LocalHttpServer server(LocalHttpServer::replying("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly part"));
  auto out = fetch(winhttp_plain_request(server.url()));
  ASSERT_FALSE(out.result.has_value());
  EXPECT_TRUE(out.head);
  EXPECT_EQ(out.body, "only part");
  EXPECT_EQ(out.result.error().message, "error decoding response body: transfer closed with 91 bytes remaining to read");
}

// A server that goes silent ends the request by the stall limit (before the answer or in
// the middle of the body), with no whole-exchange time-out set.
TEST(WinHttpClient, ASilentServerEndsByTheStallLimit) {
  struct Row {
    const char* name;
    std::string prefix;
    std::string error_start;
  };
  const Row rows[] = {
      {"no answer", "", "error sending request for url (http://127.0.0.1:"},
      {"body stops", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", "error decoding response body: "},
  };
  for (const auto& row : rows) {
    LocalHttpServer server([&](LocalHttpServer& s, SOCKET client, const std::string&) {
      s.write(client, row.prefix);
      return true;  // and say nothing more
    });
    auto request = winhttp_plain_request(server.url());
    request.timeout.reset();
    request.connect_timeout = milliseconds(500);
    request.stall_limit = std::chrono::seconds(1);
    auto out = fetch(request);
    ASSERT_FALSE(out.result.has_value()) << row.name;
    EXPECT_TRUE(out.result.error().message.starts_with(row.error_start)) << row.name << ": " << out.result.error().message;
    EXPECT_TRUE(out.result.error().message.ends_with("Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds"))
        << row.name << ": " << out.result.error().message;
  }
}

// Bytes that each come within the stall limit: a trickle is still a stall, and a steady
// stream still ends at the whole exchange's time-out.
TEST(WinHttpClient, TricklesAndEndlessBodiesEndToo) {
  const auto dripping = [](milliseconds every) {
    return [every](LocalHttpServer& s, SOCKET client, const std::string&) {
      s.write(client, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
      while (!s.stopping()) {
        s.write(client, "1\r\nx\r\n");
        s.pause(every);
      }
      return false;
    };
  };
  {
    LocalHttpServer server(dripping(milliseconds(1500)));
    auto request = winhttp_plain_request(server.url());
    request.timeout.reset();
    request.stall_limit = std::chrono::seconds(2);
    auto out = fetch(request);
    ASSERT_FALSE(out.result.has_value());
    EXPECT_EQ(out.result.error().message,
              "error decoding response body: Operation too slow. Less than 1 bytes/sec transferred the last 2 seconds");
  }
  {
    LocalHttpServer server(dripping(milliseconds(100)));
    auto request = winhttp_plain_request(server.url());
    request.timeout = milliseconds(1500);
    request.stall_limit = std::chrono::seconds(1);
    auto out = fetch(request);
    ASSERT_FALSE(out.result.has_value());
    EXPECT_TRUE(out.result.error().message.starts_with("error decoding response body: Operation timed out after "))
        << out.result.error().message;
    EXPECT_GT(out.body.size(), 0u);
  }
}

TEST(WinHttpClient, TheReceiverStopsOrFailsTheBody) {
  LocalHttpServer server(LocalHttpServer::replying("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"));
  WinHttpClient client;
  int pieces = 0;
  auto stopped = client.get(
      winhttp_plain_request(server.url()), [](const HttpResponseHead&) { return true; },
      [&](std::span<const std::uint8_t>) {
        ++pieces;
        return false;
      });
  EXPECT_TRUE(stopped.has_value());
  EXPECT_EQ(pieces, 1);

  auto thrown = client.get(
      winhttp_plain_request(server.url()), [](const HttpResponseHead&) { return true; },
      [](std::span<const std::uint8_t>) -> bool { throw std::runtime_error("failed to write C:\\x: disk full"); });
  EXPECT_EQ(thrown.error().message, "failed to write C:\\x: disk full");
  auto thrown_at_head = client.get(
      winhttp_plain_request(server.url()), [](const HttpResponseHead&) -> bool { throw std::runtime_error("no head wanted"); },
      [](std::span<const std::uint8_t>) { return true; });
  EXPECT_EQ(thrown_at_head.error().message, "no head wanted");
}

TEST(WinHttpClient, ARequestNamingAProxyGoesThroughIt) {
  // The proxy asks for credentials once; the request names them in its proxy URL.
  LocalHttpServer proxy([](LocalHttpServer& s, SOCKET client, const std::string& head) {
    if (head.find("Proxy-Authorization: Basic ") == std::string::npos)
      s.write(client,
              "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
              "Content-Length: 0\r\n\r\n");
    else
      s.write(client, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nproxied");
    return false;
  });
  auto request = winhttp_plain_request("http://updates.velumo.invalid/version/x");
  request.proxy = "http://jana:tajn%C3%A9%20heslo@127.0.0.1:" + std::to_string(proxy.port());
  auto out = fetch(request);
  ASSERT_TRUE(out.result.has_value()) << out.result.error().message;
  EXPECT_EQ(out.body, "proxied");
  const auto heads = proxy.heads();
  ASSERT_FALSE(heads.empty());
  // The absolute form, to the proxy (Wine writes the default port out: ":80").
  EXPECT_TRUE(heads.back().starts_with("GET http://updates.velumo.invalid/version/x HTTP/1.1\r\n") ||
              heads.back().starts_with("GET http://updates.velumo.invalid:80/version/x HTTP/1.1\r\n"))
      << heads.back();
  // "jana:tajné heslo" in base64.
  EXPECT_TRUE(head_has_line(heads.back(), "Proxy-Authorization: Basic amFuYTp0YWpuw6kgaGVzbG8=")) << heads.back();

  for (const char* refused : {"socks5://127.0.0.1:1080", "https://127.0.0.1:3128"}) {
    request.proxy = refused;
    EXPECT_EQ(fetch(request).result.error().message,
              "error sending request for url (http://updates.velumo.invalid/version/x): the proxy `" + std::string(refused) +
                  "` cannot be used: WinHTTP reaches proxies over http only");
  }
}

}  // namespace
}  // namespace velumo::platform
