// The WinHTTP client against the local dev service over HTTPS, certificates checked as
// for any site (the dev CA is in the host's store, which Wine's programs read). Run
// through with_devservice.sh, which starts the services and names them in the environment.
#include <windows.h>
#include <winhttp.h>

#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "backends/windows/net/http_fetch.h"
#include "backends/windows/net/local_http_server.h"
#include "backends/windows/net/winhttp_client.h"

namespace velumo::platform {
namespace {

using std::chrono::milliseconds;
using wintest::fetch;

std::string devservice_variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class WinHttpOverHttps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(service_.empty() || untrusted_.empty() || redirector_.empty() || package_.empty())
        << "run through tests/backends/windows/net/with_devservice.sh, which starts the services";
  }
  void TearDown() override { (void)control(R"({"faults": {"/version": null, "/packages": null}})"); }

  [[nodiscard]] HttpRequest request(const std::string& url) const {
    HttpRequest r;
    r.url = url;
    r.user_agent = "velumo-updater/1.0.1";
    r.headers = {{"Accept", "application/json"}};
    r.timeout = milliseconds(60000);
    return r;
  }

  // POST /__control with `body` (the dev service's fault injection), through WinHTTP
  // directly: the client under test only GETs. The status, or 0.
  [[nodiscard]] int control(const std::string& body) const {
    const std::wstring host = L"localhost";
    const auto port = static_cast<INTERNET_PORT>(std::stoi(service_.substr(service_.rfind(':') + 1)));
    HINTERNET session = WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    HINTERNET connection = WinHttpConnect(session, host.c_str(), port, 0);
    HINTERNET r = WinHttpOpenRequest(connection, L"POST", L"/__control", nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE);
    DWORD status = 0;
    DWORD size = sizeof status;
    const wchar_t* type = L"Content-Type: application/json\r\n";
    if (WinHttpSendRequest(r, type, static_cast<DWORD>(-1), const_cast<char*>(body.data()),
                           static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) &&
        WinHttpReceiveResponse(r, nullptr))
      WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status, &size, nullptr);
    WinHttpCloseHandle(r);
    WinHttpCloseHandle(connection);
    WinHttpCloseHandle(session);
    return static_cast<int>(status);
  }

  static bool is_package_byte(const std::string& body) {
    for (std::size_t i = 0; i < body.size(); ++i)
      if (static_cast<unsigned char>(body[i]) != (7 * i + 3) % 251) return false;
    return true;
  }

  const std::string service_ = devservice_variable("VELUMO_TEST_SERVICE");
  const std::string untrusted_ = devservice_variable("VELUMO_TEST_UNTRUSTED_SERVICE");
  const std::string redirector_ = devservice_variable("VELUMO_TEST_REDIRECTOR");
  const std::string package_ = devservice_variable("VELUMO_TEST_PACKAGE");
};

TEST_F(WinHttpOverHttps, ReadsTheServiceOverHttpsPieceByPiece) {
  auto none = fetch(request(service_ + "/version/windows/x86_64/1.0.1"));
  ASSERT_TRUE(none.result.has_value()) << none.result.error().message;
  EXPECT_EQ(none.head->status, 204);
  EXPECT_EQ(none.pieces, 0);

  auto package = fetch(request(service_ + "/packages/" + package_));
  ASSERT_TRUE(package.result.has_value()) << package.result.error().message;
  EXPECT_EQ(package.head->status, 200);
  EXPECT_EQ(package.head->header("Content-Length"), "3145728");
  EXPECT_EQ(package.body.size(), 3145728u);
  EXPECT_TRUE(is_package_byte(package.body));
  EXPECT_GT(package.pieces, 1);
  EXPECT_LE(package.largest_piece, 64u * 1024u) << "the body is handed on as it comes, never held whole";
}

// The size bounds are the caller's: it stops the body through its callback, and the
// client reads no further, with or without a Content-Length.
TEST_F(WinHttpOverHttps, TheCallerStopsABodyTooLargeAndAWholeOneArrivesWhole) {
  constexpr std::size_t kCap = 4 * 1024 * 1024;
  for (const bool chunked : {false, true}) {
    ASSERT_EQ(control(R"({"faults": {"/version": {"kind": "huge", "bytes": 268435456, "chunked": )" +
                      std::string(chunked ? "true" : "false") + "}}}"),
              200);
    WinHttpClient client;
    auto out = fetch(client, request(service_ + "/version/windows/x86_64/1.0.1"), true,
                     [&](const std::string& body) { return body.size() < kCap; });
    ASSERT_TRUE(out.result.has_value()) << out.result.error().message;
    EXPECT_GE(out.body.size(), kCap);
    EXPECT_LT(out.body.size(), kCap + 64 * 1024) << (chunked ? "chunked" : "with a length");
  }
  ASSERT_EQ(control(R"({"faults": {"/version": {"kind": "huge", "bytes": 16777216, "chunked": true}}})"), 200);
  auto whole = fetch(request(service_ + "/version/windows/x86_64/1.0.1"));
  ASSERT_TRUE(whole.result.has_value()) << whole.result.error().message;
  EXPECT_EQ(whole.body.size(), 16777216u);
  EXPECT_TRUE(whole.body.starts_with("{\"padding\":\"aaa") && whole.body.ends_with("aaa\"}"));
}

TEST_F(WinHttpOverHttps, AServiceThatHangsOrHangsUpEndsTheRequest) {
  const std::string url = service_ + "/version/windows/x86_64/1.0.1";
  ASSERT_EQ(control(R"({"faults": {"/version": {"kind": "hang"}}})"), 200);
  auto silent = request(url);
  silent.timeout.reset();
  silent.stall_limit = std::chrono::seconds(1);
  auto hung = fetch(silent);
  EXPECT_EQ(hung.result.error().message, "error sending request for url (" + url +
                                             "): Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds");
  EXPECT_FALSE(hung.head);

  ASSERT_EQ(control(R"({"faults": {"/version": {"kind": "reset"}}})"), 200);
  auto reset = fetch(request(url));
  ASSERT_FALSE(reset.result.has_value());
  EXPECT_TRUE(reset.result.error().message.starts_with("error sending request for url (" + url + "): "))
      << reset.result.error().message;
  EXPECT_NE(reset.result.error().message.find("(WinHTTP error 12"), std::string::npos) << reset.result.error().message;
}

// A certificate from an authority the system does not trust: Windows fails the handshake
// with 12175 (the secure-failure callback telling why), Wine with 12157.
TEST_F(WinHttpOverHttps, AnUntrustedCertificateIsRefusedBeforeAnythingIsSent) {
  const std::string url = untrusted_ + "/version/windows/x86_64/1.0.1";
  auto out = fetch(request(url));
  ASSERT_FALSE(out.result.has_value());
  EXPECT_FALSE(out.head);
  const auto& message = out.result.error().message;
  EXPECT_TRUE(message.starts_with("error sending request for url (" + url + "): ")) << message;
  EXPECT_TRUE(message.ends_with("(WinHTTP error 12175)") || message.ends_with("(WinHTTP error 12157)")) << message;

  // Only the configuration's dangerous setting lets it through.
  auto dangerous = request(url);
  dangerous.accept_invalid_certs = true;
  auto accepted = fetch(dangerous);
  ASSERT_TRUE(accepted.result.has_value()) << accepted.result.error().message;
  EXPECT_EQ(accepted.head->status, 204);
}

TEST_F(WinHttpOverHttps, RedirectsStayOnHttps) {
  auto followed = fetch(request(redirector_ + "/to?url=" + service_ + "/packages/" + package_));
  ASSERT_TRUE(followed.result.has_value()) << followed.result.error().message;
  EXPECT_EQ(followed.head->status, 200);
  EXPECT_EQ(followed.body.size(), 3145728u);

  // A redirect to plain http is refused before the plain server hears anything.
  wintest::LocalHttpServer plain(wintest::LocalHttpServer::replying("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  const std::string url = redirector_ + "/to?url=" + plain.url("/packages/x");
  auto refused = fetch(request(url));
  EXPECT_EQ(refused.result.error().message,
            "error sending request for url (" + url + "): Protocol \"http\" not supported or disabled");
  EXPECT_FALSE(refused.head);
  EXPECT_TRUE(plain.heads().empty());
}

}  // namespace
}  // namespace velumo::platform
