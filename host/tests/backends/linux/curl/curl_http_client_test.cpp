/*
 * Runs the curl-based HTTP client against real sockets on the loopback interface, with a
 * background thread playing the server. LocalServer answers with a canned reply and closes;
 * SilentServer keeps connections open and goes quiet, to provoke time-outs. fetch() drives a
 * request and gathers the result, head and body into an Outcome, which the tests inspect. The
 * cases separate three endings: success, including a receiver that stops early; failure before a
 * head arrived; and failure in the body after it.
 */
#include "backends/linux/curl/curl_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace velumo::platform {
namespace {

// A one-connection-at-a-time HTTP/1.1 server on 127.0.0.1 answering every request with
// `reply` and recording the request heads.
class LocalServer {
 public:
  explicit LocalServer(std::string reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so tests can run side by side; getsockname() below
    // reads back which one it was.
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last: the thread uses the listening socket, which must be set up by then.
    // Connections made before the first accept() wait in the backlog.
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    // The flag is set before the socket is shut down, so the loop ends whether the thread is
    // inside accept() or about to test the flag. On Linux, shutdown() is what wakes a blocked
    // accept(); close() alone would leave it waiting and join() would hang.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  [[nodiscard]] std::string url(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Filled by the server thread before it sends the reply, so a test that has received a reply
  // finds its request here.
  std::vector<std::string> heads;

 private:
  void serve() {
    while (!stop_) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string head;
      char buf[1024];
      // A head may come in several pieces, so reading goes on until the blank line that ends it,
      // or until the peer closes or an error occurs.
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      // Recorded even when the peer left before finishing its head, so an empty list means no
      // connection was taken up.
      heads.push_back(head);
      ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }
  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Accepts connections, reads the request head, writes `prefix` (maybe nothing) and then
// says nothing more, holding every connection open until destroyed.
class SilentServer {
 public:
  explicit SilentServer(std::string prefix = {}) : prefix_(std::move(prefix)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread is the sole user of held_ until it is joined. Its loop has no stop flag: it ends
    // when accept() fails after the destructor's shutdown().
    thread_ = std::thread([this] {
      for (;;) {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        // Kept open on purpose: closing it would end the request as a dropped connection and not
        // by a time limit.
        held_.push_back(client);
        std::string head;
        char buf[1024];
        // With an empty prefix the request is not read at all and the send below writes zero
        // bytes, so the client sees an accepted connection and nothing else.
        while (!prefix_.empty() && head.find("\r\n\r\n") == std::string::npos) {
          ssize_t n = ::recv(client, buf, sizeof buf, 0);
          if (n <= 0) break;
          head.append(buf, static_cast<std::size_t>(n));
        }
        ::send(client, prefix_.data(), prefix_.size(), MSG_NOSIGNAL);
      }
    });
  }
  ~SilentServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    // After the join, so the thread can no longer add to the list.
    for (int client : held_) ::close(client);
  }
  [[nodiscard]] std::string url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/";
  }

 private:
  std::string prefix_;
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> held_;
  std::thread thread_;
};

// What the callbacks saw, next to the client's own result. An empty head means the head callback
// was not called; chunks counts calls of the body callback, whose number depends on how the data
// arrives.
struct Outcome {
  Result<void> result;
  std::optional<HttpResponseHead> head;
  std::string body;
  int chunks = 0;
};

// With read_body false the head callback asks the client to stop before the body. The callbacks
// write into a local through references, which works because get() has finished with them when it
// returns.
Outcome fetch(const HttpRequest& request, bool read_body = true) {
  CurlHttpClient client;
  Outcome out{{}, {}, {}, 0};
  out.result = client.get(
      request,
      [&](const HttpResponseHead& h) {
        out.head = h;
        return read_body;
      },
      [&](std::span<const std::uint8_t> c) {
        out.body.append(c.begin(), c.end());
        ++out.chunks;
        return true;
      });
  return out;
}

// Base request for the tests: plain HTTP is allowed because the local servers have no TLS, and the
// five-second limit keeps a failing test from hanging. The header with an empty value is
// deliberate: libcurl takes "Name:" without a value as an order to drop that header, so it needs
// special handling to be sent.
HttpRequest insecure_request(const std::string& url) {
  HttpRequest r;
  r.url = url;
  r.user_agent = "velumo-updater/1.0.1";
  r.headers = {{"Accept", "application/json"}, {"X-Empty", ""}};
  r.allow_insecure_transport = true;
  r.timeout = std::chrono::milliseconds(5000);
  return r;
}

TEST(CurlHttpClientTest, StreamsBodyAndSendsHeaders) {
  // The padding around the value must be trimmed, and the lower-case lookups below must match
  // these mixed-case names.
  LocalServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Reply:  padded \r\nConnection: close\r\n\r\nhello");
  auto out = fetch(insecure_request(server.url("/version/x")));
  ASSERT_TRUE(out.result.has_value()) << out.result.error().message;
  ASSERT_TRUE(out.head);
  EXPECT_EQ(out.head->status, 200);
  EXPECT_EQ(out.head->header("content-length"), "5");
  EXPECT_EQ(out.head->header("x-reply"), "padded");
  EXPECT_EQ(out.body, "hello");
  ASSERT_EQ(server.heads.size(), 1u);
  const auto& head = server.heads[0];
  EXPECT_TRUE(head.starts_with("GET /version/x HTTP/1.1\r\n")) << head;
  EXPECT_NE(head.find("User-Agent: velumo-updater/1.0.1\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Accept: application/json\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("X-Empty:"), std::string::npos) << head;
}

TEST(CurlHttpClientTest, StoppingAtTheHeadIsNotAnError) {
  // The client reports an error status through the head and not as a failure; deciding about a 404
  // is left to the caller.
  LocalServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\nConnection: close\r\n\r\nno!");
  auto out = fetch(insecure_request(server.url()), false);
  ASSERT_TRUE(out.result.has_value()) << out.result.error().message;
  EXPECT_EQ(out.head->status, 404);
  EXPECT_EQ(out.body, "");
}

TEST(CurlHttpClientTest, EmptyBodyStillReportsTheHead) {
  LocalServer server("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
  // read_body is true here, so zero chunks shows that there was no body, not that it was declined.
  auto out = fetch(insecure_request(server.url()));
  ASSERT_TRUE(out.result.has_value());
  ASSERT_TRUE(out.head);
  EXPECT_EQ(out.head->status, 204);
  EXPECT_EQ(out.chunks, 0);
}

TEST(CurlHttpClientTest, PlainHttpNeedsTheInsecureSetting) {
  LocalServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  auto request = insecure_request(server.url());
  request.allow_insecure_transport = false;
  auto out = fetch(request);
  ASSERT_FALSE(out.result.has_value());
  EXPECT_FALSE(out.head);
  EXPECT_TRUE(out.result.error().message.starts_with("error sending request for url (")) << out.result.error().message;
  // The refusal came before any request reached the server.
  EXPECT_TRUE(server.heads.empty());
}

TEST(CurlHttpClientTest, NonWebSchemesAndRedirectsAreRefused) {
  // libcurl itself can read file: URLs, so the scheme has to be restricted explicitly; without
  // that this would return the contents of a local file.
  auto out = fetch(insecure_request("file:///etc/hostname"));
  EXPECT_FALSE(out.result.has_value());
  EXPECT_FALSE(out.head);

  // The same target reached by a redirect. The answer counts as a failure, unlike the 404 above,
  // and nothing of the target may show up in the body.
  LocalServer server("HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  out = fetch(insecure_request(server.url()));
  EXPECT_FALSE(out.result.has_value());
  EXPECT_EQ(out.body, "");
}

TEST(CurlHttpClientTest, BodyCutShortIsABodyError) {
  // Promises 100 bytes, sends 9 and closes. The head has been delivered by then, so the error
  // takes the body wording instead of "error sending request".
  LocalServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly part");
  auto out = fetch(insecure_request(server.url()));
  ASSERT_FALSE(out.result.has_value());
  EXPECT_TRUE(out.head);
  EXPECT_TRUE(out.result.error().message.starts_with("error decoding response body: ")) << out.result.error().message;
}

// A server that accepts and then says nothing ends the request by the connect time-out
// (TLS handshake never answered) or the stall limit (no answer, or a body that stops),
// with no overall time-out set.
TEST(CurlHttpClientTest, SilentServerEndsByTheConnectTimeOutOrTheStallLimit) {
  struct Case {
    const char* name;
    const char* scheme;
    std::string prefix;
    const char* message_start;
  };
  const Case cases[] = {
      {"no answer", "http", "", "error sending request for url (http://127.0.0.1:"},
      {"body stops", "http", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", "error decoding response body: "},
      {"no TLS handshake", "https", "", "error sending request for url (https://127.0.0.1:"},
  };
  for (const auto& c : cases) {
    SilentServer server(c.prefix);
    auto request = insecure_request(server.url(c.scheme));
    // Without this the five-second limit from insecure_request() would also end the request and
    // could hide a missing stall limit.
    request.timeout.reset();
    // Covers the https case: libcurl counts the TLS handshake as part of connecting. The two http
    // cases connect at once and run into the one-second stall limit instead.
    request.connect_timeout = std::chrono::milliseconds(500);
    request.stall_limit = std::chrono::seconds(1);
    auto out = fetch(request);
    ASSERT_FALSE(out.result.has_value()) << c.name;
    // The wording depends on whether a head arrived: "body stops" sends one and gets the decoding
    // text, the other two get the sending text. The URL is compared up to the port, which changes
    // between runs.
    EXPECT_TRUE(out.result.error().message.starts_with(c.message_start)) << c.name << ": " << out.result.error().message;
  }
}

TEST(CurlHttpClientTest, ReceiverStoppingTheBodyIsNotAnError) {
  LocalServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
  CurlHttpClient client;
  int pieces = 0;
  // Returning false ends the transfer from the receiver's side. The client must report that as
  // success, although libcurl itself treats an aborted write callback as an error, and must not
  // call the receiver again.
  auto result = client.get(
      insecure_request(server.url()), [](const HttpResponseHead&) { return true; },
      [&](std::span<const std::uint8_t>) {
        ++pieces;
        return false;
      });
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(pieces, 1);
}

}  // namespace
}  // namespace velumo::platform
