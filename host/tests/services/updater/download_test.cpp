/*
 * Drives download_and_verify from request to verified file: a scripted HTTP client serves the
 * package in pieces, and the tests check the events, the request sent, the file written and the
 * error text. Fixture signs one string with a fresh key, while the served bytes are chosen
 * separately, so a signature mismatch is made by serving something else. Packages land in a folder
 * below the fixture's temporary folder, which must be empty again after a failure or once the
 * package is destroyed. Tests that need another client, file layer or target folder call
 * download_and_verify directly instead of going through Fixture::run.
 */
#include "services/updater/download.h"

#include <fstream>

#include <gtest/gtest.h>

#include "services/updater/base64.h"
#include "support/fake_http_client.h"
#include "support/files.h"
#include "support/minisign_keys.h"
#include "support/late_write_failure.h"
#include "support/system_files.h"

namespace velumo::updater {
namespace {

using test::read_file;
using test::FakeHttpClient;
using test::FakeResponse;
using test::MinisignKeyPair;
using nlohmann::json;

constexpr const char* kUrl = "https://a.example/pkg.exe";

// Key, settings and pending update that agree with each other, so a test changes just the part it
// is about. signed_data is only what the signature covers: the constructor scripts no response, so
// serving matching bytes is up to the test.
struct Fixture {
  MinisignKeyPair key = MinisignKeyPair::generate();
  UpdaterSettings settings;
  UpdaterContext context;
  PendingUpdate pending;
  std::vector<json> events;
  FakeHttpClient http;
  test::TempFolder tmp;

  explicit Fixture(const std::string& signed_data = "MZpackage") {
    settings.pubkey = key.pubkey_setting();
    context.current_version = *parse_version("1.0.1");
    context.user_agent = make_user_agent(context.current_version);
    pending.version = *parse_version("1.0.2");
    pending.download_url = *parse_url(kUrl);
    // The text of the signature file is base64-encoded as a whole before it goes into the pending
    // update. The flag true asks for the prehashed kind; false gives the legacy kind.
    pending.signature = base64_encode(key.signature_file(signed_data, true));
    pending.headers = {{"X-Token", "t"}};
    pending.proxy = "http://proxy:3128/";
  }

  // A successful result owns its folder below tmp. Where a test holds the result in a local, that
  // local is declared after the fixture, so it is destroyed first, while tmp still exists.
  Result<std::unique_ptr<DownloadedPackage>> run(const DownloadOptions& options = {}) {
    return download_and_verify(pending, options, settings, context, http, [this](const json& e) { events.push_back(e); },
                               *test::system_files(), tmp.path());
  }
  // Holds after a success only once the DownloadedPackage is destroyed, because a live one keeps
  // its folder here.
  [[nodiscard]] bool nothing_left() const { return std::filesystem::is_empty(tmp.path()); }
};

FakeResponse body(std::vector<std::string> chunks, Headers headers = {}) {
  FakeResponse r;
  r.chunks = std::move(chunks);
  r.headers = std::move(headers);
  return r;
}

TEST(DownloadTest, SendsEventsAndReturnsVerifiedBytes) {
  Fixture f;
  // The pieces are 4 + 5 = 9 bytes, which matches the header. The same sizes come back below as
  // two Progress events, one per piece.
  f.http.script(kUrl, body({"MZpa", "ckage"}, {{"content-length", "9"}}));
  auto package = f.run();
  ASSERT_TRUE(package.has_value()) << package.error().message;
  EXPECT_EQ(read_file((*package)->file()), "MZpackage");
  EXPECT_EQ((*package)->size, 9u);
  EXPECT_EQ((*package)->folder().parent_path(), f.tmp.path());
  EXPECT_TRUE((*package)->folder().filename().string().starts_with("Velumo-1.0.2-download-"));
  EXPECT_EQ(std::filesystem::status((*package)->folder()).permissions(), std::filesystem::perms::owner_all);
  package->reset();
  // The reset above reaches through the Result to the unique_ptr, so the DownloadedPackage is
  // destroyed here while the Result still holds a (now null) pointer.
  EXPECT_TRUE(f.nothing_left()) << "the folder goes with the package";
  EXPECT_EQ(json(f.events), json::parse(R"([
      {"event":"Started","data":{"contentLength":9}},
      {"event":"Progress","data":{"chunkLength":4}},
      {"event":"Progress","data":{"chunkLength":5}},
      {"event":"Finished"}])"));
  const auto& r = f.http.requests.at(0);
  // With no headers in the options, the pending update's own headers are sent, followed by the
  // default Accept.
  EXPECT_EQ(r.headers, (Headers{{"X-Token", "t"}, {"Accept", "application/octet-stream"}}));
  EXPECT_EQ(r.proxy, "http://proxy:3128/");
  // The user agent carries the running version 1.0.1, not the 1.0.2 being fetched.
  EXPECT_EQ(r.user_agent, "velumo-updater/1.0.1");
}

TEST(DownloadTest, GivenHeadersReplaceTheChecksAndTimeoutApplies) {
  Fixture f;
  f.http.script(kUrl, body({"MZpackage"}));
  DownloadOptions options;
  // Headers in the options replace the pending update's whole set instead of merging with it:
  // X-Token disappears from the request, and the given Accept is kept in place of the default.
  options.headers = Headers{{"Accept", "*/*"}};
  options.timeout = std::chrono::milliseconds(20);
  ASSERT_TRUE(f.run(options).has_value());
  EXPECT_EQ(f.http.requests.at(0).headers, (Headers{{"Accept", "*/*"}}));
  EXPECT_EQ(f.http.requests.at(0).timeout, std::chrono::milliseconds(20));
}

TEST(DownloadTest, ContentLengthForms) {
  // A value that is not a plain unsigned 64-bit number counts as no length at all instead of
  // failing the download. The last two rows sit on the edge: 2^64 - 1 still fits, one more
  // overflows and gives null.
  const std::pair<std::optional<std::string>, json> cases[] = {
      {std::nullopt, nullptr},       {std::string("12"), 12},     {std::string("abc"), nullptr},
      {std::string("-1"), nullptr},  {std::string("1\x01"), nullptr}, {std::string(""), nullptr},
      {std::string("18446744073709551615"), 18446744073709551615ull},
      {std::string("18446744073709551616"), nullptr},
  };
  for (const auto& [value, expected] : cases) {
    HttpResponseHead head{200, {}};
    // Capitalised here but lower case in the first test, so the lookup has to accept both
    // spellings.
    if (value) head.headers.emplace_back("Content-Length", *value);
    auto got = content_length_of(head);
    EXPECT_EQ(got ? json(*got) : json(nullptr), expected) << value.value_or("<none>");
  }
}

TEST(DownloadTest, EmptyBodySendsOnlyFinished) {
  // The signature covers the empty string, so zero served bytes still verify. With no piece there
  // is no Started event either: it is tied to the first piece, not to the response head.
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
  // 499 has no standard reason phrase, which brings out the placeholder text in the message.
  FakeResponse teapot;
  teapot.status = 499;
  FakeResponse refused;
  refused.transport_error = "connection refused";
  // One piece arrives before the error, so the download breaks off after it has begun, and the
  // partial file must be gone too.
  FakeResponse cut = body({"MZpa"});
  cut.body_error = "connection reset";
  const Case cases[] = {
      {"404", not_found, "`Download request failed with status: 404 Not Found`"},
      {"unknown status", teapot, "`Download request failed with status: 499 <unknown status code>`"},
      {"transport", refused, "connection refused"},
      {"cut body", cut, "connection reset"},
      {"other bytes", body({"MZpackagf"}), "The signature verification failed"},
  };
  for (const auto& c : cases) {
    // A new fixture per case keeps the emptiness check below from seeing what an earlier case
    // left.
    Fixture f;
    f.http.script(kUrl, c.response);
    auto r = f.run();
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message, c.message) << c.name;
    EXPECT_TRUE(f.nothing_left()) << c.name;
  }
}

// Both kinds of signature are checked over the file: the prehashed one from the digest
// taken while the pieces arrived, the legacy one over the mapped file.
TEST(DownloadTest, LegacyAndPrehashedSignaturesAreCheckedOverTheFile) {
  for (bool prehashed : {true, false}) {
    for (const char* served : {"MZpackage", "MZpackagf"}) {
      Fixture f;
      f.pending.signature = base64_encode(f.key.signature_file("MZpackage", prehashed));
      // served + 6 skips the first six characters: "MZpa" + "ck" + "age" gives the signed bytes,
      // while "agf" changes only the last one. The length stays 9, so only the signature can tell
      // them apart.
      f.http.script(kUrl, body({"MZpa", "ck", served + 6}));
      auto r = f.run();
      const bool good = std::string(served) == "MZpackage";
      EXPECT_EQ(r.has_value(), good) << prehashed << served;
      if (good) {
        EXPECT_EQ(read_file((*r)->file()), "MZpackage");
      } else {
        EXPECT_EQ(r.error().message, "The signature verification failed");
      }
    }
  }
}

// Peak resident memory (VmHWM, reset first) in KiB.
long peak_kib(bool reset) {
  // Writing 5 to clear_refs sets the peak back to the current resident size. The temporary stream
  // is flushed and closed at the end of this statement, before the status is read.
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // substr(6) drops "VmHWM:"; stol then skips the padding and stops at the unit.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// A server that streams a package far larger than the bound: each piece is made on the
// fly (the test holds one piece), so what the process holds is what the download holds.
class StreamingHttpClient : public HttpClient {
 public:
  explicit StreamingHttpClient(std::size_t pieces) : pieces_(pieces) {}
  // A callback that returns false stops the transfer, yet the result is still success: the stop
  // was the receiver's choice, so the receiver has to remember its own error.
  Result<void> get(const HttpRequest&, const HeadCallback& on_head, const ChunkCallback& on_chunk) override {
    if (!on_head(HttpResponseHead{200, {}})) return {};
    std::string piece(1u << 20, 'x');
    piece[0] = 'M';
    piece[1] = 'Z';
    for (std::size_t i = 0; i < pieces_; ++i) {
      piece[2] = static_cast<char>(i);
      if (!on_chunk(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()))) return {};
    }
    return {};
  }

 private:
  std::size_t pieces_;
};

// A 256 MiB package goes to the file piece by piece: the process's peak stays far below
// the package's size, and a package whose signature fails leaves nothing behind.
TEST(DownloadTest, LargePackageIsStreamedToTheFileInBoundedMemory) {
  Fixture f;
  // 256 pieces of 1 MiB. The fixture's signature covers only "MZpackage", so verification is bound
  // to fail, but not before the whole stream has been taken in.
  StreamingHttpClient http(256);
  std::uint64_t seen = 0;
  // Reset right before the download, so that the earlier peak of the test process does not hide
  // the growth.
  const long before = peak_kib(true);
  auto r = download_and_verify(f.pending, {}, f.settings, f.context, http, [&](const json& e) {
    // Sizes are summed and the events dropped, so the test itself adds next to nothing to the
    // measured memory.
    if (e["event"] == "Progress") seen += e["data"]["chunkLength"].get<std::uint64_t>();
  }, *test::system_files(), f.tmp.path());
  // Read without a reset, which would wipe out the very peak being measured. KiB / 1024 gives MiB.
  const long growth_mib = (peak_kib(false) - before) / 1024;
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "The signature verification failed");
  EXPECT_EQ(seen, 256u << 20);
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's allocator keeps freed memory in quarantine
  EXPECT_LT(growth_mib, 64) << "peak grew by " << growth_mib << " MiB for a 256 MiB package";
#else
  (void)growth_mib;
#endif
  EXPECT_TRUE(f.nothing_left());
}

// Where the private folder cannot be made, or the file not written, the error says why.
TEST(DownloadTest, FileFailuresGiveTheSystemsReason) {
  Fixture f;
  const auto plain = f.tmp.path() / "plain";
  std::ofstream(plain) << "x";
  f.http.script(kUrl, body({"MZpackage"}));
  auto r = download_and_verify(f.pending, {}, f.settings, f.context, f.http, [](const json&) {}, *test::system_files(), plain);
  ASSERT_FALSE(r.has_value());
  // The folder name ends in a part that differs each time, so the message is checked from both
  // ends around it.
  EXPECT_TRUE(r.error().message.starts_with("failed to create " + (plain / "Velumo-1.0.2-download-").string()))
      << r.error().message;
  EXPECT_TRUE(r.error().message.ends_with(": Not a directory")) << r.error().message;
}

// A full disk the file system reports only when the package's file is closed fails the
// download with its reason, and nothing is left.
TEST(DownloadTest, AWriteThatFailsWhenTheFileIsClosedFailsTheDownload) {
  Fixture f;
  f.http.script(kUrl, body({"MZpackage"}));
  // Takes the place of the system file layer and reports the given error late, on close, so a
  // check made only after each write would miss it.
  test::LateWriteFailure late(std::make_error_code(std::errc::no_space_on_device));
  auto r = download_and_verify(f.pending, {}, f.settings, f.context, f.http, [](const json&) {}, late, f.tmp.path());
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message.starts_with("failed to write " + (f.tmp.path() / "Velumo-1.0.2-download-").string()))
      << r.error().message;
  EXPECT_TRUE(r.error().message.ends_with("/package: No space left on device")) << r.error().message;
  EXPECT_TRUE(f.nothing_left());
}

TEST(DownloadTest, BadHeaderArguments) {
  Fixture f;
  DownloadOptions options;
  options.headers = Headers{{"", "x"}};
  EXPECT_EQ(f.run(options).error().message, "invalid HTTP header name");
  options.headers = Headers{{"X", "a\nb"}};
  EXPECT_EQ(f.run(options).error().message, "failed to parse header value");
  // Both bad headers are refused before the client is called, which is why no response is
  // scripted.
  EXPECT_TRUE(f.http.requests.empty());
}

}  // namespace
}  // namespace velumo::updater
