/*
 * Runs the update check against a scripted HTTP client and compares what it decides and what it
 * asks for. The settings give URL templates, the context fills in the running version and
 * platform, and the client answers by URL. The endpoints are tried in order until one settles the
 * matter, and `outcome` turns the result into one line of text. The number of requests is checked
 * next to the result, because it shows whether a reply ended the check or passed it on.
 */
#include "services/updater/check.h"

#include <gtest/gtest.h>

#include "support/fake_http_client.h"

namespace velumo::updater {
namespace {

using test::FakeHttpClient;
using test::FakeResponse;
using test::json_response;

// What the two templates in two_endpoints become with the default context. A change to the
// templates or to the context's version needs the same change here, or the scripted replies no
// longer match.
constexpr const char* kFirst = "https://a.example/version/windows/x86_64/1.0.1";
constexpr const char* kSecond = "https://b.example/version/windows/x86_64/1.0.1";

// The date has a lower-case `t` and `z` and a fraction of .500, so PendingUpdateAndUpdateInfo can
// show that it is rewritten as 2024-05-01T10:00:00.5Z.
const std::string kDynamic = R"({"version":"1.0.2","notes":"Fixes","pub_date":"2024-05-01t10:00:00.500z",
    "url":"https://a.example/pkg.exe","signature":"c2ln"})";

// The result is used without a check, so this JSON must stay valid settings.
UpdaterSettings two_endpoints() {
  auto s = read_settings(nlohmann::json::parse(R"({"pubkey":"k","endpoints":[
      "https://a.example/version/{{target}}/{{arch}}/{{current_version}}",
      "https://b.example/version/{{target}}/{{arch}}/{{current_version}}"]})"));
  return *s;
}

// Platform, architecture and installer kind keep their defaults, which the expected URLs and
// platform keys show as windows, x86_64 and nsis. The version must parse, since the result is used
// unchecked.
UpdaterContext context(const char* version = "1.0.1") {
  UpdaterContext c;
  c.current_version = *parse_version(version);
  c.user_agent = make_user_agent(c.current_version);
  c.args = {"/opt/velumo/velumo", "a", "b"};
  return c;
}

FakeResponse status(int code) {
  FakeResponse r;
  r.status = code;
  return r;
}

// A reply that never arrived: the error text takes the place of a status.
FakeResponse transport(const char* message) {
  FakeResponse r;
  r.transport_error = message;
  return r;
}

// Tells the three results apart: the check failed, it worked and found nothing to install, or it
// found an update. The outer test must come first, as only a successful result has an optional to
// look into.
std::string outcome(const Result<std::optional<PendingUpdate>>& r) {
  if (!r) return "error: " + r.error().message;
  if (!*r) return "null";
  return "update " + (*r)->version.to_string() + " from " + (*r)->download_url.to_string();
}

// A manifest body over the cap is an error at once: not read at all when its announced
// length is over, read no further than the cap otherwise; the next endpoint is not asked.
TEST(CheckTest, ManifestOverTheSizeCapIsRefused) {
  const std::string megabyte(1u << 20, ' ');
  FakeResponse announced = json_response(kDynamic);
  // Only the announced length is over the cap; the body itself is short. Zero chunks taken shows
  // that the header alone was enough to refuse it.
  announced.headers.emplace_back("Content-Length", std::to_string(kManifestSizeCap + 1));
  FakeResponse streamed = json_response("");
  // Chunks of 1 MiB: four make 4194304 bytes, exactly the cap, so reading must end there with most
  // of the 300 still unread.
  streamed.chunks = std::vector<std::string>(300, megabyte);  // 300 MiB, as a hostile server sends
  // Padded with spaces to exactly the cap. JSON allows white space before the value, so this
  // manifest is valid and shows that the cap itself is still accepted.
  FakeResponse exact = json_response(std::string(kManifestSizeCap - kDynamic.size(), ' ') + kDynamic);
  const struct {
    const char* name;
    FakeResponse response;
    std::string expected;
    std::size_t chunks_taken;
  } cases[] = {
      {"announced", announced, "error: update manifest too large: more than 4194304 bytes", 0},
      {"streamed", streamed, "error: update manifest too large: more than 4194304 bytes", 4},
      {"at the cap", exact, "update 1.0.2 from https://a.example/pkg.exe", 1},
  };
  for (const auto& c : cases) {
    FakeHttpClient http;
    http.script(kFirst, c.response);
    // The second endpoint would offer a good update, so falling through to it would change both
    // the result and the request count.
    http.script(kSecond, json_response(kDynamic));
    EXPECT_EQ(outcome(check_for_update(two_endpoints(), context(), {}, http)), c.expected) << c.name;
    EXPECT_EQ(http.chunks_taken, c.chunks_taken) << c.name;
    EXPECT_EQ(http.requests.size(), 1u) << c.name;
  }
}

TEST(CheckTest, EndpointClassification) {
  struct Case {
    const char* name;
    std::vector<FakeResponse> first;
    std::vector<FakeResponse> second;
    std::string expected;
    std::size_t requests;
  };
  // Valid JSON that lacks the signature. This lets the next endpoint be asked, while a body that
  // is not JSON at all stops the check.
  const std::string bad_manifest = R"({"version":"1.0.2","url":"https://a.example/p"})";
  const std::string second_manifest =
      R"({"version":"1.0.3","url":"https://b.example/pkg.exe","signature":"c2ln"})";
  // A 204, a body that is not JSON and a broken read end the check at the first endpoint. Another
  // status outside 2xx, a transport failure or an unusable manifest moves on to the second. If
  // that fails too, an earlier transport or manifest error is reported before a bare status:
  // `timed out` and then 503 gives `timed out`. Two bare statuses give the general message.
  const Case cases[] = {
      {"204 ends at once", {status(204)}, {json_response(second_manifest)}, "null", 1},
      {"404 then manifest", {status(404)}, {json_response(second_manifest)},
       "update 1.0.3 from https://b.example/pkg.exe", 2},
      {"transport failure then manifest", {transport("connection refused")}, {json_response(second_manifest)},
       "update 1.0.3 from https://b.example/pkg.exe", 2},
      {"bad manifest then 500", {json_response(bad_manifest)}, {status(500)},
       "error: the `signature` field was not set on the updater response", 2},
      {"bad manifest then good", {json_response(bad_manifest)}, {json_response(second_manifest)},
       "update 1.0.3 from https://b.example/pkg.exe", 2},
      {"transport then 503", {transport("timed out")}, {status(503)}, "error: timed out", 2},
      {"both outside 2xx", {status(404)}, {status(500)}, "error: Could not fetch a valid release JSON from the remote",
       2},
      {"not JSON stops at once", {json_response("<html>")}, {json_response(second_manifest)},
       "error: error decoding response body: ", 1},
      {"body read failure stops at once",
       {FakeResponse{std::nullopt, 200, {}, {"{\"ver"}, std::string("connection reset")}},
       {json_response(second_manifest)}, "error: connection reset", 1},
      {"first manifest wins", {json_response(kDynamic)}, {json_response(second_manifest)},
       "update 1.0.2 from https://a.example/pkg.exe", 1},
  };
  for (const auto& c : cases) {
    FakeHttpClient http;
    for (const auto& r : c.first) http.script(kFirst, r);
    for (const auto& r : c.second) http.script(kSecond, r);
    auto result = check_for_update(two_endpoints(), context(), {}, http);
    std::string got = outcome(result);
    // An expected text ending in a colon and a space is only a beginning: the JSON parser's own
    // words follow it, and the test does not depend on them.
    if (c.expected.ends_with(": ")) {
      EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.name;
    }
    EXPECT_EQ(http.requests.size(), c.requests) << c.name;
  }
}

TEST(CheckTest, NoEndpoints) {
  FakeHttpClient http;
  // Settings without endpoints can still be read; it is the check that refuses them.
  auto s = read_settings(nlohmann::json::parse(R"({"pubkey":"k"})"));
  EXPECT_EQ(outcome(check_for_update(*s, context(), {}, http)), "error: Updater does not have any endpoints set.");
}

TEST(CheckTest, RequestCarriesHeadersAgentAndTransportSettings) {
  FakeHttpClient http;
  // The `+` of the version is written %2B in the URL, while the user agent below keeps it as it
  // is. The path also has `linux`, because the option's target replaces the context's.
  http.script("https://a.example/version/linux/x86_64/1.0.1%2Bbuild.7", status(204));
  auto settings = two_endpoints();
  settings.dangerous_accept_invalid_certs = true;
  CheckOptions options;
  options.headers = {{"X-Token", "t"}};
  options.timeout = std::chrono::milliseconds(1500);
  options.proxy = "http://Proxy.local:3128";
  options.target = "linux";
  EXPECT_EQ(outcome(check_for_update(settings, context("1.0.1+build.7"), options, http)), "null");
  ASSERT_EQ(http.requests.size(), 1u);
  const auto& r = http.requests[0];
  // The caller's header comes first and the check adds its own Accept after it.
  EXPECT_EQ(r.headers, (Headers{{"X-Token", "t"}, {"Accept", "application/json"}}));
  EXPECT_EQ(r.user_agent, "velumo-updater/1.0.1+build.7");
  EXPECT_EQ(r.timeout, std::chrono::milliseconds(1500));
  // The proxy comes back in normal form, with its host in lower case and a slash for the path. The
  // text given in the options would not match here.
  EXPECT_EQ(r.proxy, "http://proxy.local:3128/");
  // Accepting invalid certificates must not loosen the other two: host names are still checked and
  // insecure transport is still refused.
  EXPECT_TRUE(r.accept_invalid_certs);
  EXPECT_FALSE(r.accept_invalid_hostnames);
  EXPECT_FALSE(r.allow_insecure_transport);
}

// The page's `target` is one value in the URL, never a path, query or fragment of its own:
// every byte outside the unreserved set is percent-encoded, and a target of dots only
// (which the URL parser would take as a path step) is refused before any request.
TEST(CheckTest, HostileTargetsStayOneValueOfTheUpdateUrl) {
  // One template has the target in the path and the other in the query, as different characters
  // would break out of each: `/` and `?` in the path, `&` in the query.
  auto settings = *read_settings(nlohmann::json::parse(R"({"pubkey":"k","endpoints":[
      "https://a.example/version/{{target}}/{{arch}}/{{current_version}}",
      "https://a.example/q?t={{target}}&v={{current_version}}"]})"));
  const struct {
    const char* target;
    const char* path_form;   // the URL asked, or the error
    const char* query_form;
  } cases[] = {
      {"x/../../packages/evil", "https://a.example/version/x%2F..%2F..%2Fpackages%2Fevil/x86_64/1.0.1",
       "https://a.example/q?t=x%2F..%2F..%2Fpackages%2Fevil&v=1.0.1"},
      {"linux?x=1#frag", "https://a.example/version/linux%3Fx%3D1%23frag/x86_64/1.0.1",
       "https://a.example/q?t=linux%3Fx%3D1%23frag&v=1.0.1"},
      {"a&v=9.9.9", "https://a.example/version/a%26v%3D9.9.9/x86_64/1.0.1", "https://a.example/q?t=a%26v%3D9.9.9&v=1.0.1"},
      {"%2e%2e", "https://a.example/version/%252e%252e/x86_64/1.0.1", "https://a.example/q?t=%252e%252e&v=1.0.1"},
      {"\\..\\evil", "https://a.example/version/%5C..%5Cevil/x86_64/1.0.1", "https://a.example/q?t=%5C..%5Cevil&v=1.0.1"},
      {"l i\tn\u00e9", "https://a.example/version/l%20i%09n%C3%A9/x86_64/1.0.1", "https://a.example/q?t=l%20i%09n%C3%A9&v=1.0.1"},
      {"linux-1.0_a~b", "https://a.example/version/linux-1.0_a~b/x86_64/1.0.1", "https://a.example/q?t=linux-1.0_a~b&v=1.0.1"},
      {"..", "error: invalid target `..`: a target of dots only would change the update URL's path", nullptr},
      {".", "error: invalid target `.`: a target of dots only would change the update URL's path", nullptr},
  };
  for (const auto& c : cases) {
    FakeHttpClient http;
    // The 500 sends the check on to the second endpoint, so one run shows both URLs. The 204 there
    // ends it with `null`.
    http.script(c.path_form, status(500));
    if (c.query_form) http.script(c.query_form, status(204));
    CheckOptions options;
    options.target = c.target;
    const std::string got = outcome(check_for_update(settings, context(), options, http));
    // Without a second URL the row is a refusal, and path_form has the error text.
    if (!c.query_form) {
      EXPECT_EQ(got, c.path_form) << c.target;
      EXPECT_TRUE(http.requests.empty()) << c.target;
      continue;
    }
    EXPECT_EQ(got, "null") << c.target;
    ASSERT_EQ(http.requests.size(), 2u) << c.target;
    EXPECT_EQ(http.requests[0].url, c.path_form) << c.target;
    EXPECT_EQ(http.requests[1].url, c.query_form) << c.target;
  }
}

TEST(CheckTest, OwnAcceptHeaderIsKept) {
  FakeHttpClient http;
  http.script(kFirst, status(204));
  CheckOptions options;
  // Header names ignore case, so this lower-case `accept` counts as the caller's own, and no
  // second Accept is added.
  options.headers = {{"accept", "text/plain"}};
  EXPECT_EQ(outcome(check_for_update(two_endpoints(), context(), options, http)), "null");
  EXPECT_EQ(http.requests[0].headers, (Headers{{"accept", "text/plain"}}));
}

TEST(CheckTest, ArgumentErrors) {
  FakeHttpClient http;
  // The options are filled by position, so these rows depend on the order of CheckOptions' fields.
  // A value containing CR LF would end the header line and begin another one, so it is refused.
  const std::pair<CheckOptions, const char*> cases[] = {
      {CheckOptions{{{"Bad Name", "v"}}, {}, {}, {}, false}, "error: invalid HTTP header name"},
      {CheckOptions{{{"X", "a\r\nInjected: 1"}}, {}, {}, {}, false}, "error: failed to parse header value"},
      {CheckOptions{{}, {}, std::string("::nope"), {}, false}, "error: relative URL without a base"},
  };
  for (const auto& [options, expected] : cases) {
    EXPECT_EQ(outcome(check_for_update(two_endpoints(), context(), options, http)), expected);
  }
  // One client serves all rows: bad options must be found before anything is sent.
  EXPECT_TRUE(http.requests.empty());
}

TEST(CheckTest, VersionDecisionAndPackageChoice) {
  const std::string usable = R"("platforms":{"windows-x86_64":{"url":"https://a.example/p.exe","signature":"s"}})";
  const std::string unusable = R"("platforms":{"linux-x86_64":{"url":"https://a.example/p","signature":"s"}})";
  const std::string fallback_error =
      "error: None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
      "response `platforms` object";
  struct Case {
    std::string manifest;
    bool allow_downgrades;
    std::string expected;
  };
  // The package is chosen before the versions are compared: an equal version without a package for
  // this platform is an error, not `null`. With downgrades allowed an older version is offered,
  // but an equal one still is not. Build data counts, so 1.0.1+build.5 is newer than 1.0.1, while
  // 1.0.1-rc.1 comes before it.
  const Case cases[] = {
      {R"({"version":"1.0.1",)" + usable + "}", false, "null"},
      {R"({"version":"1.0.1",)" + unusable + "}", false, fallback_error},
      {R"({"version":"1.0.0",)" + usable + "}", false, "null"},
      {R"({"version":"1.0.0",)" + usable + "}", true, "update 1.0.0 from https://a.example/p.exe"},
      {R"({"version":"1.0.1",)" + usable + "}", true, "null"},
      {R"({"version":"1.0.1+build.5",)" + usable + "}", false, "update 1.0.1+build.5 from https://a.example/p.exe"},
      {R"({"version":"1.0.2-rc.1",)" + usable + "}", false, "update 1.0.2-rc.1 from https://a.example/p.exe"},
      {R"({"version":"1.0.1-rc.1",)" + usable + "}", false, "null"},
  };
  for (const auto& c : cases) {
    FakeHttpClient http;
    http.script(kFirst, json_response(c.manifest));
    CheckOptions options;
    options.allow_downgrades = c.allow_downgrades;
    EXPECT_EQ(outcome(check_for_update(two_endpoints(), context(), options, http)), c.expected) << c.manifest;
  }
}

TEST(CheckTest, UnknownInstallerKindLeavesOnlyThePlainKey) {
  auto c = context();
  // Without an installer kind there is no `-nsis` key to try. With one, the more specific key
  // comes first and the plain key is the fallback.
  c.installer_kind.reset();
  EXPECT_EQ(candidate_platform_keys(c), std::vector<std::string>{"windows-x86_64"});
  EXPECT_EQ(candidate_platform_keys(context()), (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
}

TEST(CheckTest, PendingUpdateAndUpdateInfo) {
  FakeHttpClient http;
  http.script(kFirst, json_response(kDynamic));
  CheckOptions options;
  options.headers = {{"X-Token", "t"}};
  auto result = check_for_update(two_endpoints(), context(), options, http);
  ASSERT_TRUE(result && *result) << outcome(result);
  const PendingUpdate& p = **result;
  EXPECT_EQ(p.headers, (Headers{{"X-Token", "t"}}));  // the Accept of the check is not kept
  EXPECT_EQ(p.signature, "c2ln");
  EXPECT_EQ(p.args, (std::vector<std::string>{"/opt/velumo/velumo", "a", "b"}));
  EXPECT_EQ(p.windows.install_mode, InstallMode::kPassive);

  // The 7 is the handle passed in and comes back as `rid`. rawJson must equal the manifest as it
  // was received, with the date still in its first form, while `date` has the rewritten one.
  auto info = update_info_json(p, 7);
  EXPECT_EQ(info, nlohmann::json::parse(R"({"rid":7,"currentVersion":"1.0.1","version":"1.0.2",
      "date":"2024-05-01T10:00:00.5Z","body":"Fixes","rawJson":)" + kDynamic + "}"));
}

TEST(CheckTest, UpdateInfoWithoutDateAndNotes) {
  FakeHttpClient http;
  http.script(kFirst, json_response(R"({"version":"v2.0.0","url":"https://a.example/p","signature":"s"})"));
  auto result = check_for_update(two_endpoints(), context(), {}, http);
  ASSERT_TRUE(result && *result);
  auto info = update_info_json(**result, 0);
  EXPECT_TRUE(info["date"].is_null());
  EXPECT_TRUE(info["body"].is_null());
  // The leading `v` is dropped from the parsed version but stays in rawJson.
  EXPECT_EQ(info["version"], "2.0.0");
  EXPECT_EQ(info["rawJson"]["version"], "v2.0.0");
}

}  // namespace
}  // namespace velumo::updater
