#pragma once
// Port: HTTP for the updater, one streaming GET. Implemented by CurlHttpClient and by
// recording fakes in tests.
//
// No request can wait forever: connecting (TCP and TLS) must end within the connect
// time-out (default 15 s), and a transfer that moves less than one byte a second over
// the stall limit (default 30 s) ends with an error, whether the server went silent
// before its answer or in the middle of the body. A server that keeps trickling bytes
// is bounded by the caller: the manifest has a size cap, the package a total size cap
// (see check.h, download.h). The caller's `timeout` bounds the whole exchange on top.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace velumo::platform {

inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{15000};
inline constexpr std::chrono::seconds kDefaultStallLimit{30};

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

struct HttpRequest {
  std::string url;
  Headers headers;  // sent as given, in order
  std::string user_agent;
  std::optional<std::chrono::milliseconds> timeout;  // for the whole exchange
  std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
  std::chrono::seconds stall_limit = kDefaultStallLimit;  // at least 1 s
  std::optional<std::string> proxy;                  // proxy URL; none: the client's default
  // Plain "http" is refused (also as a redirect target) unless this is set.
  bool allow_insecure_transport = false;
  // Certificate checks; both are on unless the configuration's dangerous settings say so.
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

struct HttpResponseHead {
  int status = 0;
  Headers headers;  // of the final response (after redirects); names as received

  // First value of the header `name` (case-insensitive), if any.
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Called once when the final response's status and headers are in. Returning false
  // stops the exchange without reading the body; the call then succeeds.
  using HeadCallback = std::function<bool(const HttpResponseHead&)>;
  // Called for every piece of the body as it arrives. Returning false stops the exchange
  // there; the call then succeeds (the receiver keeps its own reason).
  using ChunkCallback = std::function<bool(std::span<const std::uint8_t>)>;

  // Sends a GET (blocking; call from a worker thread). An error before `on_head` ran means
  // the request could not be sent or no response arrived; an error after it means the
  // body could not be read. Error texts are the client's own.
  [[nodiscard]] virtual Result<void> get(const HttpRequest& request, const HeadCallback& on_head,
                                         const ChunkCallback& on_chunk) = 0;
};

// True when `name` is a valid header field name (an RFC 9110 token).
[[nodiscard]] bool is_valid_header_name(std::string_view name);
// True when `value` holds no control characters other than tab (no CR/LF, no DEL).
[[nodiscard]] bool is_valid_header_value(std::string_view value);
// Checks every pair: "invalid HTTP header name" / "failed to parse header value".
[[nodiscard]] Result<void> validate_headers(const Headers& headers);
// Case-insensitive lookup.
[[nodiscard]] bool has_header(const Headers& headers, std::string_view name);

// The standard reason phrase of a status code, or "<unknown status code>".
[[nodiscard]] std::string_view reason_phrase(int status);

}  // namespace velumo::platform
