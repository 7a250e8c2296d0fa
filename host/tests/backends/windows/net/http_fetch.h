#pragma once
// One GET through the WinHTTP client with what the tests look at: the result, the head,
// the body, and how it came (pieces, the largest piece). Test code only.
#include <algorithm>
#include <optional>
#include <string>

#include "backends/windows/net/winhttp_client.h"

namespace velumo::platform::wintest {

struct FetchOutcome {
  Result<void> result;
  std::optional<HttpResponseHead> head;
  std::string body;
  int pieces = 0;
  std::size_t largest_piece = 0;
};

// Reads the body while `keep_reading(body so far)` holds (always, by default).
inline FetchOutcome fetch(HttpClient& client, const HttpRequest& request, bool read_body = true,
                          const std::function<bool(const std::string&)>& keep_reading = {}) {
  FetchOutcome out{{}, {}, {}, 0, 0};
  out.result = client.get(
      request,
      [&](const HttpResponseHead& head) {
        out.head = head;
        return read_body;
      },
      [&](std::span<const std::uint8_t> piece) {
        out.body.append(piece.begin(), piece.end());
        ++out.pieces;
        out.largest_piece = std::max(out.largest_piece, piece.size());
        return !keep_reading || keep_reading(out.body);
      });
  return out;
}

inline FetchOutcome fetch(const HttpRequest& request, bool read_body = true) {
  WinHttpClient client;
  return fetch(client, request, read_body);
}

}  // namespace velumo::platform::wintest
