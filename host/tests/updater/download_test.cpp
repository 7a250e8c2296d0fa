/*
 * Checks the updater's download step, from the request to the verified bytes, against a scripted
 * HTTP client. Fixture prepares a pending update signed with a fresh key, and run() passes it to
 * download_and_verify while collecting the events as JSON. A test scripts the answer for kUrl
 * before it runs, then compares the result, the events or the recorded request. Verification
 * passes only when the scripted body is exactly the data the Fixture signed.
 */
#include "services/updater/download.h"

#include <gtest/gtest.h>

#include "services/updater/base64.h"
#include "test_support.h"

namespace velumo::updater {
namespace {

using testing::FakeHttpClient;
using testing::FakeResponse;
using testing::MinisignKeyPair;
using nlohmann::json;

// Used for both the pending update and the scripted answers; the fake looks answers up by the
// exact URL.
constexpr const char* kUrl = "https://a.example/pkg.exe";

struct Fixture {
  MinisignKeyPair key = MinisignKeyPair::generate();
  UpdaterSettings settings;
  UpdaterContext context;
  PendingUpdate pending;
  std::vector<json> events;
  FakeHttpClient http;

  // signed_data is what the signature covers, not what the server sends. The body is scripted
  // separately, so a test can make the two differ.
  explicit Fixture(const std::string& signed_data = "MZpackage") {
    settings.pubkey = key.pubkey_setting();
    context.current_version = *parse_version("1.0.1");
    context.user_agent = make_user_agent(context.current_version);
    pending.version = *parse_version("1.0.2");
    pending.download_url = *parse_url(kUrl);
    pending.signature = base64_encode(key.signature_file(signed_data, true));
    pending.headers = {{"X-Token", "t"}};
    pending.proxy = "http://proxy:3128/";
  }

  Result<std::vector<std::uint8_t>> run(const DownloadOptions& options = {}) {
    return download_and_verify(pending, options, settings, context, http, [this](const json& e) { events.push_back(e); });
  }
};

// The status keeps its default of 200.
FakeResponse body(std::vector<std::string> chunks, Headers headers = {}) {
  FakeResponse r;
  r.chunks = std::move(chunks);
  r.headers = std::move(headers);
  return r;
}

TEST(DownloadTest, SendsEventsAndReturnsVerifiedBytes) {
  Fixture f;
  // The 4 and 5 byte pieces add up to the announced 9. The lower-case header name shows that the
  // lookup ignores case, as ContentLengthForms spells it with capitals.
  f.http.script(kUrl, body({"MZpa", "ckage"}, {{"content-length", "9"}}));
  auto bytes = f.run();
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "MZpackage");
  EXPECT_EQ(json(f.events), json::parse(R"([
      {"event":"Started","data":{"contentLength":9}},
      {"event":"Progress","data":{"chunkLength":4}},
      {"event":"Progress","data":{"chunkLength":5}},
      {"event":"Finished"}])"));
  const auto& r = f.http.requests.at(0);
  EXPECT_EQ(r.headers, (Headers{{"X-Token", "t"}, {"Accept", "application/octet-stream"}}));
  EXPECT_EQ(r.proxy, "http://proxy:3128/");
  EXPECT_EQ(r.user_agent, "velumo-updater/1.0.1");
}

TEST(DownloadTest, GivenHeadersReplaceTheChecksAndTimeoutApplies) {
  Fixture f;
  f.http.script(kUrl, body({"MZpackage"}));
  DownloadOptions options;
  // These replace the whole set: neither X-Token nor the default Accept value may remain in the
  // request.
  options.headers = Headers{{"Accept", "*/*"}};
  options.timeout = std::chrono::milliseconds(20);
  ASSERT_TRUE(f.run(options).has_value());
  EXPECT_EQ(f.http.requests.at(0).headers, (Headers{{"Accept", "*/*"}}));
  EXPECT_EQ(f.http.requests.at(0).timeout, std::chrono::milliseconds(20));
}

TEST(DownloadTest, ContentLengthForms) {
  // A null result means the length is unknown. 18446744073709551615 is the largest 64-bit value;
  // one more must count as unknown and not wrap to 0.
  const std::pair<std::optional<std::string>, json> cases[] = {
      {std::nullopt, nullptr},       {std::string("12"), 12},     {std::string("abc"), nullptr},
      {std::string("-1"), nullptr},  {std::string("1\x01"), nullptr}, {std::string(""), nullptr},
      {std::string("18446744073709551615"), 18446744073709551615ull},
      {std::string("18446744073709551616"), nullptr},
  };
  for (const auto& [value, expected] : cases) {
    HttpResponseHead head{200, {}};
    // The first row sends no header at all, which differs from the row with an empty value.
    if (value) head.headers.emplace_back("Content-Length", *value);
    auto got = content_length_of(head);
    EXPECT_EQ(got ? json(*got) : json(nullptr), expected) << value.value_or("<none>");
  }
}

TEST(DownloadTest, EmptyBodySendsOnlyFinished) {
  // The signature is made over empty data, so verification passes; with no chunk, neither Started
  // nor Progress is sent.
  Fixture f("");
  f.http.script(kUrl, body({}));
  ASSERT_TRUE(f.run().has_value());
  EXPECT_EQ(json(f.events), json::parse(R"([{"event":"Finished"}])"));
}

TEST(DownloadTest, Failures) {
  struct Case {
    const char* name;
    FakeResponse response;
    std::string message;
  };
  FakeResponse not_found;
  not_found.status = 404;
  FakeResponse teapot;
  // 499 has no standard reason phrase, so the message falls back to a placeholder.
  teapot.status = 499;
  FakeResponse refused;
  refused.transport_error = "connection refused";
  FakeResponse cut = body({"MZpa"});
  // One piece arrives before the error, so the partial body must not come back as a result.
  cut.body_error = "connection reset";
  // The body in the last row has the signed length and differs only in its final letter, so only
  // the signature check can catch it.
  const Case cases[] = {
      {"404", not_found, "`Download request failed with status: 404 Not Found`"},
      {"unknown status", teapot, "`Download request failed with status: 499 <unknown status code>`"},
      {"transport", refused, "connection refused"},
      {"cut body", cut, "connection reset"},
      {"other bytes", body({"MZpackagf"}), "The signature verification failed"},
  };
  for (const auto& c : cases) {
    // A fresh Fixture for each case keeps events and queued answers from carrying over.
    Fixture f;
    f.http.script(kUrl, c.response);
    auto r = f.run();
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
  }
}

TEST(DownloadTest, BadHeaderArguments) {
  Fixture f;
  DownloadOptions options;
  options.headers = Headers{{"", "x"}};
  EXPECT_EQ(f.run(options).error().message, "invalid HTTP header name");
  options.headers = Headers{{"X", "a\nb"}};
  EXPECT_EQ(f.run(options).error().message, "failed to parse header value");
  // Both bad headers are refused before anything is sent. No answer is scripted either, so a
  // request would have failed with a different message.
  EXPECT_TRUE(f.http.requests.empty());
}

}  // namespace
}  // namespace velumo::updater
