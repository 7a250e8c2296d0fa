/*
 * Works out how long each blocking call of an exchange may wait, and judges from the bytes noted
 * whether the transfer is too slow. The caller asks next() before a call, reports arrivals to
 * note_bytes(), and turns a wait that ran out into text with timed_out(), handing back the same
 * Bound.
 */
#include "backends/windows/net/exchange_limits.h"

#include <algorithm>

namespace velumo::platform {

namespace {
using std::chrono::duration_cast;
using std::chrono::milliseconds;
}  // namespace

ExchangeLimits::ExchangeLimits(const HttpRequest& request, Clock::time_point start)
    : start_(start),
      connect_(std::max(request.connect_timeout, milliseconds(1))),
      stall_(std::max(request.stall_limit, std::chrono::seconds(1))),
      window_start_(start) {
  // A negative time-out becomes zero, so the deadline is never earlier than the start.
  if (request.timeout) deadline_ = start + std::max(*request.timeout, milliseconds(0));
}

ExchangeLimits::Bound ExchangeLimits::next(Wait wait, Clock::time_point now) const {
  milliseconds own = wait == Wait::Connect ? connect_ : duration_cast<milliseconds>(stall_);
  if (deadline_) {
    const auto left = duration_cast<milliseconds>(*deadline_ - now);
    // With 12000 ms left and a stall limit of 30 s, the result is 12000 ms and true; a tie also
    // goes to the deadline. One that has passed still yields 1 ms, so ending the exchange is left
    // to past_deadline().
    if (left <= own) return {std::max(left, milliseconds(1)), true};
  }
  return {own, false};
}

bool ExchangeLimits::past_deadline(Clock::time_point now) const { return deadline_ && now >= *deadline_; }

bool ExchangeLimits::note_bytes(std::uint64_t bytes, Clock::time_point now, bool body) {
  if (body) received_ += bytes;
  // A window closes with the first bytes after its limit, so it may have lasted longer than
  // the limit: what it must hold is a byte for each of its own seconds.
  if (const auto lasted = now - window_start_; lasted >= stall_) {
    // With a 30 s limit, a window closed after 40 s needs 40 bytes, and 39 is a stall. The bytes
    // that close a window are not counted in it but open the next one.
    if (window_bytes_ < static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(lasted).count()))
      return false;
    window_start_ = now;
    window_bytes_ = 0;
  }
  window_bytes_ += bytes;
  return true;
}

std::string ExchangeLimits::timed_out(Wait wait, const Bound& bound, Clock::time_point now) const {
  if (bound.whole_exchange) return past_deadline_text(now);
  if (wait == Wait::Connect)
    return "Connection timed out after " + std::to_string(duration_cast<milliseconds>(now - start_).count()) +
           " milliseconds";
  return too_slow_text();
}

std::string ExchangeLimits::past_deadline_text(Clock::time_point now) const {
  return "Operation timed out after " + std::to_string(duration_cast<milliseconds>(now - start_).count()) +
         " milliseconds with " + std::to_string(received_) + " bytes received";
}

std::string ExchangeLimits::too_slow_text() const {
  return "Operation too slow. Less than 1 bytes/sec transferred the last " + std::to_string(stall_.count()) +
         " seconds";
}

}  // namespace velumo::platform
