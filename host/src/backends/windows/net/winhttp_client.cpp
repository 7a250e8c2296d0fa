#include "backends/windows/net/winhttp_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "backends/windows/net/exchange_limits.h"
#include "backends/windows/net/redirect_url.h"
#include "backends/windows/net/winhttp_errors.h"
#include "backends/windows/net/winhttp_proxy.h"
#include "backends/windows/net/winhttp_sessions.h"
#include "backends/windows/system/wide_text.h"
#include "core/ascii.h"

namespace velumo::platform {
namespace {

constexpr int kMaxRedirects = 10;
constexpr DWORD kBodyPieceSize = 64 * 1024;
using LimitClock = ExchangeLimits::Clock;
using Wait = ExchangeLimits::Wait;

// A wait that ran out: WinHTTP's code, or the socket's (Wine's WinHTTP passes that on).
bool is_timeout(DWORD error) { return error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT; }

class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  InternetHandle(InternetHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  InternetHandle& operator=(InternetHandle&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~InternetHandle() { close(); }
  [[nodiscard]] HINTERNET get() const { return handle_; }
  [[nodiscard]] explicit operator bool() const { return handle_ != nullptr; }

 private:
  void close() {
    if (handle_) WinHttpCloseHandle(handle_);
    handle_ = nullptr;
  }
  HINTERNET handle_ = nullptr;
};

// What the secure-failure callback reports, per request.
struct RequestState {
  DWORD secure_flags = 0;
};

void CALLBACK on_request_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context && info && length >= sizeof(DWORD))
    reinterpret_cast<RequestState*>(context)->secure_flags = *static_cast<DWORD*>(info);
}

// One hop's target, from WinHttpCrackUrl.
struct Target {
  std::wstring url;
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring object;  // path and query, no fragment
};

Result<Target> crack_target(const std::string& url, bool allow_http) {
  const std::string scheme = url_scheme(url);
  if (scheme != "https" && !(allow_http && scheme == "http"))
    return fail("Protocol \"" + (scheme.empty() ? url.substr(0, url.find(':')) : scheme) +
                "\" not supported or disabled");
  auto wide = to_wide(url);
  if (!wide || wide->find(L'\0') != std::wstring::npos) return fail(winhttp_reason(ERROR_WINHTTP_INVALID_URL));
  Target target;
  target.url = *wide;
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(target.url.c_str(), 0, 0, &parts)) return fail(winhttp_reason(GetLastError()));
  if (parts.dwHostNameLength == 0) return fail(winhttp_reason(ERROR_WINHTTP_INVALID_URL));
  target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  // An IPv6 literal is given to WinHttpConnect without its brackets.
  if (target.host.size() > 2 && target.host.front() == L'[' && target.host.back() == L']')
    target.host = target.host.substr(1, target.host.size() - 2);
  target.port = parts.nPort;
  target.object.assign(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
  target.object.append(parts.lpszExtraInfo ? parts.lpszExtraInfo : L"", parts.dwExtraInfoLength);
  if (auto hash = target.object.find(L'#'); hash != std::wstring::npos) target.object.resize(hash);
  if (target.object.empty()) target.object = L"/";
  return target;
}

// The request's headers as one block for WinHttpAddRequestHeaders. Each byte becomes the
// character of the same number, which WinHTTP sends as that byte again.
std::wstring header_block(const Headers& headers, const std::string& user_agent, bool same_origin_as_first) {
  std::wstring block;
  const auto add = [&](std::string_view name, std::string_view value) {
    for (char c : name) block.push_back(static_cast<unsigned char>(c));
    block += L":";
    if (!value.empty()) block += L" ";
    for (char c : value) block.push_back(static_cast<unsigned char>(c));
    block += L"\r\n";
  };
  if (!user_agent.empty() && !has_header(headers, "User-Agent")) add("User-Agent", user_agent);
  for (const auto& [name, value] : headers) {
    // Credentials were meant for the origin the request was made to, not for where a
    // redirect sends it.
    if (!same_origin_as_first &&
        (equals_ignoring_ascii_case(name, "Authorization") || equals_ignoring_ascii_case(name, "Cookie")))
      continue;
    add(name, value);
  }
  return block;
}

// Every wait of the next blocking call: resolving, connecting and sending wait at most
// `bound`, receiving (and the wait for the answer's head, which WinHTTP times apart from
// the other receives) at most `receive`.
bool set_timeouts(HINTERNET request, ExchangeLimits::Bound bound, std::optional<ExchangeLimits::Bound> receive = {}) {
  const auto ms = [](ExchangeLimits::Bound b) { return static_cast<int>(std::min<long long>(b.wait.count(), 0x7fffffff)); };
  const int wait = ms(bound);
  DWORD receive_wait = static_cast<DWORD>(receive ? ms(*receive) : wait);
  return WinHttpSetTimeouts(request, wait, wait, wait, static_cast<int>(receive_wait)) &&
         WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receive_wait, sizeof receive_wait);
}

std::optional<std::wstring> query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  text.resize(size / sizeof(wchar_t));
  return text;
}

std::string narrow(std::wstring_view text) {
  auto converted = to_utf8(text);
  return converted ? *converted : std::string();
}

std::string trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return std::string(s);
}

// The final response's status and headers, names as received.
HttpResponseHead read_head(HINTERNET request, std::uint64_t& head_bytes) {
  HttpResponseHead head;
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  head.status = static_cast<int>(status);
  const std::string raw = narrow(query_text(request, WINHTTP_QUERY_RAW_HEADERS_CRLF).value_or(L""));
  head_bytes = raw.size();
  std::string_view rest(raw);
  bool status_line = true;
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    if (status_line) {
      status_line = false;
      continue;
    }
    if (const auto colon = line.find(':'); colon != std::string_view::npos)
      head.headers.emplace_back(trim_blanks(line.substr(0, colon)), trim_blanks(line.substr(colon + 1)));
  }
  return head;
}

// The body's announced length when it has one to hold the server to: not for answers that
// carry no body whatever their length says (1xx, 204, 304), nor with a transfer coding.
std::optional<std::uint64_t> announced_length(const HttpResponseHead& head) {
  if (head.status < 200 || head.status == 204 || head.status == 304 || head.header("Transfer-Encoding"))
    return std::nullopt;
  auto value = head.header("Content-Length");
  if (!value || value->empty() || value->size() > 19) return std::nullopt;
  std::uint64_t length = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return length;
}

bool is_followed_redirect(int status) {
  return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request and its answer's head: handles, options, proxy, headers, send, receive.
class Hop {
 public:
  Hop(WinHttpSessions& sessions, const HttpRequest& request, ExchangeLimits& limits)
      : sessions_(sessions), request_(request), limits_(limits) {}

  // Sends to `url` and waits for the head; the reason on failure.
  Result<void> run(const std::string& url, bool same_origin_as_first) {
    VELUMO_TRY(target, crack_target(url, request_.allow_insecure_transport));
    std::optional<ProxyServer> named;
    if (request_.proxy) {
      VELUMO_TRY(proxy, explicit_proxy(*request_.proxy));
      named = std::move(proxy);
    }
    VELUMO_TRY(session, sessions_.session_for(named, target.url));
    session_ = std::move(session);
    connection_ = InternetHandle(WinHttpConnect(session_->handle(), target.host.c_str(), target.port, 0));
    if (!connection_) return fail(winhttp_reason(GetLastError()));
    request_handle_ = InternetHandle(WinHttpOpenRequest(connection_.get(), L"GET", target.object.c_str(), nullptr,
                                                        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                        target.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request_handle_) return fail(winhttp_reason(GetLastError()));
    HINTERNET r = request_handle_.get();

    // Redirects are followed by the caller, hop by hop; no cookie jar (as libcurl).
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    if (!WinHttpSetOption(r, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled))
      return fail(winhttp_reason(GetLastError()));
    DWORD ignored = 0;
    if (request_.accept_invalid_certs)
      ignored |= SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                 SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    if (request_.accept_invalid_hostnames) ignored |= SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
    if (ignored && target.secure && !WinHttpSetOption(r, WINHTTP_OPTION_SECURITY_FLAGS, &ignored, sizeof ignored))
      return fail(winhttp_reason(GetLastError()));
    WinHttpSetStatusCallback(r, on_request_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);

    const std::wstring headers = header_block(request_.headers, request_.user_agent, same_origin_as_first);
    if (!headers.empty() && !WinHttpAddRequestHeaders(r, headers.c_str(), static_cast<DWORD>(headers.size()),
                                                      WINHTTP_ADDREQ_FLAG_ADD))
      return fail(winhttp_reason(GetLastError()));

    bool answered_proxy = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
      VELUMO_TRY(resend, send_and_receive());
      if (resend) continue;
      DWORD status = 0;
      DWORD size = sizeof status;
      WinHttpQueryHeaders(r, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                          &status, &size, WINHTTP_NO_HEADER_INDEX);
      if (status == HTTP_STATUS_PROXY_AUTH_REQ && !answered_proxy && answer_proxy()) {
        answered_proxy = true;
        continue;
      }
      return {};
    }
    return fail(winhttp_reason(ERROR_WINHTTP_RESEND_REQUEST));
  }

  [[nodiscard]] HINTERNET request() const { return request_handle_.get(); }

 private:
  // Sends and waits for the head. True: WinHTTP asks for the request to be sent again.
  Result<bool> send_and_receive() {
    HINTERNET r = request_handle_.get();
    auto bound = limits_.next(Wait::Connect, LimitClock::now());
    // The reads while sending are the TLS handshake's (the connect time-out) and, where the
    // system waits for the first bytes of the answer there too (Wine does for https), the
    // answer's (the stall limit): the shorter of the two.
    const auto answer = limits_.next(Wait::Answer, LimitClock::now());
    set_timeouts(r, bound, answer.wait < bound.wait ? answer : bound);
    state_.secure_flags = 0;
    if (!WinHttpSendRequest(r, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                            reinterpret_cast<DWORD_PTR>(&state_)))
      return failure(Wait::Connect, bound);
    bound = limits_.next(Wait::Answer, LimitClock::now());
    set_timeouts(r, bound);
    if (!WinHttpReceiveResponse(r, nullptr)) {
      if (GetLastError() == ERROR_WINHTTP_RESEND_REQUEST) return true;
      return failure(Wait::Answer, bound);
    }
    return false;
  }

  std::unexpected<Error> failure(Wait wait, ExchangeLimits::Bound bound) const {
    const DWORD error = GetLastError();
    if (is_timeout(error)) return fail(limits_.timed_out(wait, bound, LimitClock::now()));
    return fail(winhttp_reason(error, state_.secure_flags));
  }

  // Credentials for a proxy that asked: the proxy URL's, else the user's logon for the
  // schemes that carry it (NTLM, Negotiate). False when there is nothing to answer with.
  bool answer_proxy() {
    HINTERNET r = request_handle_.get();
    DWORD supported = 0;
    DWORD first = 0;
    DWORD target = 0;
    if (!WinHttpQueryAuthSchemes(r, &supported, &first, &target)) return false;
    const auto& proxy = session_->proxy();
    const bool have_credentials = proxy && !proxy->username.empty();
    for (DWORD scheme : {DWORD{WINHTTP_AUTH_SCHEME_NEGOTIATE}, DWORD{WINHTTP_AUTH_SCHEME_NTLM},
                         DWORD{WINHTTP_AUTH_SCHEME_DIGEST}, DWORD{WINHTTP_AUTH_SCHEME_BASIC}}) {
      if (!(supported & scheme)) continue;
      const bool logon = scheme == WINHTTP_AUTH_SCHEME_NEGOTIATE || scheme == WINHTTP_AUTH_SCHEME_NTLM;
      if (!have_credentials && !logon) continue;
      return WinHttpSetCredentials(r, WINHTTP_AUTH_TARGET_PROXY, scheme,
                                   have_credentials ? proxy->username.c_str() : nullptr,
                                   have_credentials ? proxy->password.c_str() : nullptr, nullptr);
    }
    return false;
  }

  WinHttpSessions& sessions_;
  const HttpRequest& request_;
  ExchangeLimits& limits_;
  // Declared first, closed last: the session outlives its connection and request.
  std::shared_ptr<WinHttpSession> session_;
  InternetHandle connection_;
  InternetHandle request_handle_;
  RequestState state_;
};

// What a receiver's callback said: go on, stop, or the message of what it threw.
struct CallbackOutcome {
  bool go_on = true;
  std::optional<std::string> error;
};

template <class Call>
CallbackOutcome call_receiver(const Call& call) {
  try {
    return {call(), std::nullopt};
  } catch (const std::exception& e) {
    return {false, std::string(e.what())};
  }
}

// Streams the body to `on_chunk`. The reason on failure; success also when the receiver
// stopped it, or threw (`thrown` then holds its message).
Result<void> stream_body(HINTERNET request, const HttpResponseHead& head, ExchangeLimits& limits,
                         const HttpClient::ChunkCallback& on_chunk, std::optional<std::string>& thrown) {
  const auto expected = announced_length(head);
  std::vector<std::uint8_t> piece(kBodyPieceSize);
  std::uint64_t received = 0;
  for (;;) {
    const auto bound = limits.next(Wait::Body, LimitClock::now());
    set_timeouts(request, bound);
    // Both calls may wait for the server (a read finishes the chunk it is in).
    const auto failed = [&] {
      const DWORD error = GetLastError();
      if (is_timeout(error)) return fail(limits.timed_out(Wait::Body, bound, LimitClock::now()));
      return fail(winhttp_reason(error));
    };
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return failed();
    if (available == 0) break;
    while (available > 0) {
      DWORD got = 0;
      if (!WinHttpReadData(request, piece.data(), std::min(available, kBodyPieceSize), &got)) return failed();
      if (got == 0) break;
      available -= std::min(available, got);
      received += got;
      auto outcome = call_receiver([&] { return on_chunk(std::span<const std::uint8_t>(piece.data(), got)); });
      thrown = outcome.error;
      if (!outcome.go_on) return {};
      const auto now = LimitClock::now();
      if (!limits.note_bytes(got, now)) return fail(limits.too_slow_text());
      if (limits.past_deadline(now)) return fail(limits.past_deadline_text(now));
    }
  }
  if (expected && received < *expected)
    return fail("transfer closed with " + std::to_string(*expected - received) + " bytes remaining to read");
  return {};
}

}  // namespace

WinHttpClient::WinHttpClient() : sessions_(std::make_unique<WinHttpSessions>()) {}
WinHttpClient::~WinHttpClient() = default;

Result<void> WinHttpClient::get(const HttpRequest& request, const HeadCallback& on_head,
                                const ChunkCallback& on_chunk) {
  const auto sending_failed = [&](const std::string& reason) {
    return fail("error sending request for url (" + request.url + "): " + reason);
  };
  if (auto valid = validate_headers(request.headers); !valid) return sending_failed(valid.error().message);

  ExchangeLimits limits(request, LimitClock::now());
  std::string url = request.url;
  std::optional<Hop> hop;
  for (int redirects = 0;; ++redirects) {
    hop.emplace(*sessions_, request, limits);
    if (auto sent = hop->run(url, same_origin(url, request.url)); !sent) return sending_failed(sent.error().message);
    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(hop->request(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    auto location = query_text(hop->request(), WINHTTP_QUERY_LOCATION);
    if (!is_followed_redirect(static_cast<int>(status)) || !location) break;
    if (redirects == kMaxRedirects)
      return sending_failed("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
    auto next = resolve_location(url, narrow(*location));
    if (!next) return sending_failed(next.error().message);
    url = std::move(*next);
  }

  std::uint64_t head_bytes = 0;
  const HttpResponseHead head = read_head(hop->request(), head_bytes);
  (void)limits.note_bytes(head_bytes, LimitClock::now(), /*body=*/false);
  auto wanted = call_receiver([&] { return on_head(head); });
  if (wanted.error) return fail(*wanted.error);
  if (!wanted.go_on) return {};
  std::optional<std::string> thrown;
  auto body = stream_body(hop->request(), head, limits, on_chunk, thrown);
  if (thrown) return fail(*thrown);  // the receiver's own text, as it threw it
  if (!body) return fail("error decoding response body: " + body.error().message);
  return {};
}

}  // namespace velumo::platform
