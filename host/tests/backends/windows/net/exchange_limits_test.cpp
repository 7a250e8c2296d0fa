/*
 * Checks the time limits of an HTTP exchange on invented time points that are passed in, so no
 * test sleeps. A request and a start time make an ExchangeLimits; next() gives the length of a
 * wait and whether the whole exchange's limit set it, and timed_out() turns that into the error
 * text. note_bytes() counts what arrives and returns false once the transfer is too slow.
 */
#include "backends/windows/net/exchange_limits.h"

#include <gtest/gtest.h>

namespace velumo::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Wait = ExchangeLimits::Wait;

// Without a timeout the exchange has no overall end, and only the connect and stall limits apply.
HttpRequest limits_request(std::optional<milliseconds> timeout) {
  HttpRequest request;
  request.connect_timeout = milliseconds(15000);
  request.stall_limit = seconds(30);
  request.timeout = timeout;
  return request;
}

TEST(ExchangeLimits, EachWaitHasItsOwnLimitClippedByTheWholeExchange) {
  const auto t0 = ExchangeLimits::Clock::time_point{} + seconds(1000);
  ExchangeLimits open_ended(limits_request(std::nullopt), t0);
  EXPECT_EQ(open_ended.next(Wait::Connect, t0).wait, milliseconds(15000));
  EXPECT_EQ(open_ended.next(Wait::Answer, t0).wait, milliseconds(30000));
  EXPECT_FALSE(open_ended.next(Wait::Body, t0 + seconds(5000)).whole_exchange);
  EXPECT_EQ(open_ended.timed_out(Wait::Connect, open_ended.next(Wait::Connect, t0), t0 + milliseconds(15001)),
            "Connection timed out after 15001 milliseconds");
  EXPECT_EQ(open_ended.timed_out(Wait::Body, open_ended.next(Wait::Body, t0), t0 + seconds(31)),
            "Operation too slow. Less than 1 bytes/sec transferred the last 30 seconds");

  ExchangeLimits bounded(limits_request(milliseconds(20000)), t0);
  EXPECT_FALSE(bounded.next(Wait::Connect, t0).whole_exchange);
  // Of the 20 seconds 12 are gone, so 8 remain. That is less than the 30-second stall limit, so
  // the whole exchange's limit sets the wait.
  const auto late = bounded.next(Wait::Body, t0 + seconds(12));
  EXPECT_EQ(late.wait, milliseconds(8000));
  EXPECT_TRUE(late.whole_exchange);
  // The deadline passed 5 seconds ago; the wait is raised to 1 ms and not left negative or zero.
  EXPECT_EQ(bounded.next(Wait::Body, t0 + seconds(25)).wait, milliseconds(1)) << "never an endless 0";
  // These 200 bytes are noted as not belonging to the body, so the message below counts 1234 and
  // not 1434.
  ASSERT_TRUE(bounded.note_bytes(200, t0 + seconds(1), /*body=*/false));  // the head
  ASSERT_TRUE(bounded.note_bytes(1234, t0 + seconds(1)));
  EXPECT_EQ(bounded.timed_out(Wait::Body, late, t0 + milliseconds(20004)),
            "Operation timed out after 20004 milliseconds with 1234 bytes received");
  // The deadline itself already counts as past: 19999 ms is within it, 20000 ms is not.
  EXPECT_FALSE(bounded.past_deadline(t0 + milliseconds(19999)));
  EXPECT_TRUE(bounded.past_deadline(t0 + milliseconds(20000)));
}

// Bytes that each come within the stall limit but fewer than one a second over a window.
TEST(ExchangeLimits, ATrickleIsAStallAndASlowSteadyTransferIsNot) {
  const auto t0 = ExchangeLimits::Clock::time_point{} + seconds(1000);
  ExchangeLimits trickle(limits_request(std::nullopt), t0);
  bool stalled = false;
  // Each gap of 29 seconds is within the 30-second limit, so a check of gaps alone would never
  // fire; the rate has to be measured as well.
  for (int i = 1; i <= 10 && !stalled; ++i) stalled = !trickle.note_bytes(1, t0 + seconds(29 * i));
  EXPECT_TRUE(stalled);

  // A window lasts until a byte comes after its limit: a byte every 1.5 s over a 2 s
  // limit makes 3 s windows of 2 bytes, still fewer than one a second.
  HttpRequest short_limit = limits_request(std::nullopt);
  short_limit.stall_limit = seconds(2);
  ExchangeLimits uneven(short_limit, t0);
  // The large first count may carry an early window, so the loop allows ten more bytes for a later
  // one to fail.
  ASSERT_TRUE(uneven.note_bytes(100, t0));  // the head
  stalled = false;
  for (int i = 1; i <= 10 && !stalled; ++i) stalled = !uneven.note_bytes(1, t0 + milliseconds(1500 * i));
  EXPECT_TRUE(stalled);

  ExchangeLimits steady(limits_request(std::nullopt), t0);
  // Two bytes a second stay above the minimum, so even ten minutes of this must not count as a
  // stall.
  for (int i = 1; i <= 600; ++i) ASSERT_TRUE(steady.note_bytes(2, t0 + seconds(i))) << "second " << i;
}

}  // namespace
}  // namespace velumo::platform
