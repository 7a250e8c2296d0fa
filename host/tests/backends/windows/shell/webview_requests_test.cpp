// Reading the SDK's request objects and making its responses; a request body read off the
// main thread, and a body that cannot be read.
#include "backends/windows/shell/webview_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>

#include "backends/windows/shell/stream_reader.h"
#include "main_loop_pump.h"
#include "webview2_doubles.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace velumo::platform::win_shell {
namespace {

using namespace fakes;  // the doubles and the loop
using ::testing::StartsWith;

// A stream that gives `good` bytes, then fails as a broken pipe would.
class FailingStream : public ComObject<IStream, ISequentialStream> {
 public:
  // With a good of 0 the first Read already fails. The count only ever goes down, so one stream
  // object serves one run of reads.
  explicit FailingStream(ULONG good) : good_(good) {}
  HRESULT STDMETHODCALLTYPE Read(void* into, ULONG size, ULONG* read) override {
    // A read hands over what is left, even if that is less than was asked for. With good at 10, a
    // Read of 64 bytes gives 10 and S_OK, and the next gives 0 and the error.
    const ULONG now = std::min(size, good_);
    std::memset(into, 'a', now);
    good_ -= now;
    if (read) *read = now;
    // The error comes only once nothing is left, so a reader already holds all the good bytes when
    // it sees the failure and must decide to give them up.
    return now > 0 ? S_OK : HRESULT_FROM_WIN32(ERROR_BROKEN_PIPE);
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

 private:
  ULONG good_;
};

TEST(ReadResourceRequest, TakesMethodUriAndEveryHeaderInOrder) {
  auto request =
      Make<FakeRequest>(L"POST", L"http://velumo.localhost/ipc/zápis",
                        WideHeaders{{L"Velumo-Key", L"k"}, {L"path", L"C:\\obrázky\\a.png"}, {L"X-Empty", L""}});
  auto read = read_resource_request(request.Get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->method, "POST");
  EXPECT_EQ(read->uri, "http://velumo.localhost/ipc/z\xC3\xA1pis");  // UTF-8
  // The comparison covers order as well as content, and the header without a value has to stay in
  // the list with an empty string.
  const HttpHeaders headers{{"Velumo-Key", "k"}, {"path", "C:\\obr\xC3\xA1zky\\a.png"}, {"X-Empty", ""}};
  EXPECT_EQ(read->headers, headers);
}

TEST(MakeWebResponse, HandsTheEnvironmentStatusReasonHeadersAndBody) {
  auto environment = Make<FakeEnvironment>();
  auto made = make_web_response(environment.Get(),
                                {404, "Not Found", {{"Content-Type", "text/plain"}, {"A", "b"}}, {'n', 'o'}});
  ASSERT_TRUE(made);
  // The cast holds because the response was made by the FakeEnvironment passed in, whose responses
  // are FakeResponse objects.
  auto* response = static_cast<FakeResponse*>(made->Get());
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->reason, L"Not Found");
  // Headers are joined by CRLF, with none after the last one.
  EXPECT_EQ(response->headers, L"Content-Type: text/plain\r\nA: b");
  EXPECT_EQ(response->body(), "no");

  auto empty = make_web_response(environment.Get(), {204, "No Content", {}, {}});
  ASSERT_TRUE(empty);
  EXPECT_FALSE(static_cast<FakeResponse*>(empty->Get())->content);  // no stream for no body

  // Since CRLF separates the headers, this value would turn into a second header, Set-Cookie, if
  // it were joined as it stands. The whole response is refused instead.
  auto split = make_web_response(environment.Get(), {200, "OK", {{"X", "a\r\nSet-Cookie: b"}}, {}});
  ASSERT_FALSE(split);
  EXPECT_EQ(split.error().message, "cannot make the response: a header holds a line break");

  // The body is empty here, so the error can only come from the environment refusing to make the
  // response, not from making a stream.
  environment->refuse_with = E_OUTOFMEMORY;
  auto refused = make_web_response(environment.Get(), {200, "OK", {}, {}});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, StartsWith("cannot make the response: "));
}

TEST(ReadStream, ReadsABodyOffTheMainThreadAndHandsItBackOnIt) {
  // 9 << 20 is 9,437,184 bytes. As 31 is odd, the fill runs through all 256 byte values before it
  // repeats (0, 31, 62 and so on), so zeros and bytes over 127 are both covered.
  std::string bytes(9 << 20, '\0');
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at * 31);
  // SHCreateMemStream returns a reference that the caller owns. Storing it straight into the empty
  // pointer adopts it without a second AddRef.
  ComPtr<IStream> stream;
  *stream.GetAddressOf() =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  std::optional<Result<std::vector<std::uint8_t>>> got;
  DWORD answered_on = 0;
  pump_waiting();  // the test thread is the main thread
  // The callback writes to locals by reference, so the test must stay in this scope until it has
  // run. The wait below sees to that.
  read_stream_off_main(stream, [&](Result<std::vector<std::uint8_t>> read) {
    answered_on = GetCurrentThreadId();
    got = std::move(read);
  });
  // The optional tells whether the callback ran, the Result inside it whether the read succeeded.
  // Both are asserted before the bytes are touched.
  ASSERT_TRUE(pump_until([&] { return got.has_value(); }));
  EXPECT_EQ(answered_on, GetCurrentThreadId());
  ASSERT_TRUE(*got);
  ASSERT_EQ((*got)->size(), bytes.size());
  // Compared as bytes: a char over 127 never equals the same byte as uint8_t.
  EXPECT_TRUE(std::string((*got)->begin(), (*got)->end()) == bytes);
}

TEST(ReadStream, ABodyThatBreaksOffIsAnErrorNotAShorterBody) {
  std::optional<Result<std::vector<std::uint8_t>>> got;
  // The first 6,291,456 bytes arrive without trouble, so the reader has a sizeable partial body in
  // hand when the stream fails.
  read_stream_off_main(Make<FailingStream>(6u << 20),
                       [&](Result<std::vector<std::uint8_t>> read) { got = std::move(read); });
  ASSERT_TRUE(pump_until([&] { return got.has_value(); }));
  ASSERT_FALSE(*got);
  EXPECT_THAT(got->error().message, StartsWith("failed to read the request body: "));
  // ERROR_BROKEN_PIPE is 109, or 0x6D, and HRESULT_FROM_WIN32 puts 0x8007 in front of it.
  EXPECT_THAT(got->error().message, ::testing::HasSubstr("0x8007006D"));  // ERROR_BROKEN_PIPE

  // The same rule holds for the direct call on this thread: ten good bytes before the failure are
  // still no body. The temporary stream lives until the call returns.
  auto here = read_whole_stream(Make<FailingStream>(10).Get());
  EXPECT_FALSE(here);
}

}  // namespace
}  // namespace velumo::platform::win_shell
