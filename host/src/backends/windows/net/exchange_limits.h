#pragma once
// The time limits of one exchange (ports/http_client.h), for a client whose every blocking
// call takes a time-out of its own (WinHTTP's synchronous calls): how long the next call
// may wait, and what to say when it waited that long.
// - Connecting (name, TCP, TLS) waits at most the connect time-out.
// - Waiting for the answer or for the next piece of the body waits at most the stall
//   limit: that long without a byte is less than one byte a second over the limit.
// - A server that trickles (a byte now and then, each within the limit) is caught by the
//   count: a window closes with the first bytes after the limit, and one that held fewer
//   bytes than it lasted seconds is a stall too.
// - The request's whole-exchange time-out clips every wait and ends the exchange when it
//   has passed, however fast the bytes come.
// The texts are the Linux client's (libcurl's) for the same limits:
//   "Connection timed out after N milliseconds"
//   "Operation too slow. Less than 1 bytes/sec transferred the last S seconds"
//   "Operation timed out after N milliseconds with M bytes received"
// Pure (the caller passes the time); one exchange, one thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "ports/http_client.h"

namespace velumo::platform {

class ExchangeLimits {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Wait { Connect, Answer, Body };
  struct Bound {
    std::chrono::milliseconds wait;  // at least 1 ms
    bool whole_exchange;             // the exchange's time-out, not the wait's own limit, set it
  };

  ExchangeLimits(const HttpRequest& request, Clock::time_point start);

  [[nodiscard]] Bound next(Wait wait, Clock::time_point now) const;
  [[nodiscard]] bool past_deadline(Clock::time_point now) const;
  // Counts `bytes` that arrived at `now` (the head's too: they move the transfer, but only
  // the body's are "received"); false when they close a stall window that held fewer
  // bytes than it lasted seconds.
  [[nodiscard]] bool note_bytes(std::uint64_t bytes, Clock::time_point now, bool body = true);

  // The text for a wait that ran out (`bound` as next() gave it).
  [[nodiscard]] std::string timed_out(Wait wait, const Bound& bound, Clock::time_point now) const;
  // The text for an exchange past its time-out.
  [[nodiscard]] std::string past_deadline_text(Clock::time_point now) const;
  [[nodiscard]] std::string too_slow_text() const;

 private:
  Clock::time_point start_;
  std::optional<Clock::time_point> deadline_;
  std::chrono::milliseconds connect_;
  std::chrono::seconds stall_;
  Clock::time_point window_start_;
  std::uint64_t window_bytes_ = 0;
  std::uint64_t received_ = 0;
};

}  // namespace velumo::platform
