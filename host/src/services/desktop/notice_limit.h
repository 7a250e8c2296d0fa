#pragma once
// How often the page may put a notice on the desktop: at most kNoticesPerMinute in any
// 60 seconds (a sliding window). Each notice stays on the desktop for a while and may
// sound; without a bound a page could cover the screen with them. Main thread (notify
// answers there).
// Error: "too many notices: at most 10 in a minute"
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <utility>

#include "core/result.h"

namespace velumo::desktop {

inline constexpr std::size_t kNoticesPerMinute = 10;

class NoticeLimit {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit NoticeLimit(Clock now = &std::chrono::steady_clock::now) : now_(std::move(now)) {}

  // Counts one more notice, or refuses it (and counts nothing) when kNoticesPerMinute were
  // taken in the last 60 seconds.
  [[nodiscard]] Result<void> take();

 private:
  Clock now_;
  std::deque<std::chrono::steady_clock::time_point> taken_;  // oldest first, within the last minute
};

}  // namespace velumo::desktop
