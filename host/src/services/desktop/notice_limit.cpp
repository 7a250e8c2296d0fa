/*
 * Keeps the times of granted notices, dropping those a full minute old before counting; an
 * eleventh within the minute is refused.
 */
#include "services/desktop/notice_limit.h"

#include <string>

namespace velumo::desktop {

Result<void> NoticeLimit::take() {
  const auto now = now_();
  while (!taken_.empty() && now - taken_.front() >= std::chrono::minutes(1)) taken_.pop_front();
  if (taken_.size() >= kNoticesPerMinute)
    return fail("too many notices: at most " + std::to_string(kNoticesPerMinute) + " in a minute");
  taken_.push_back(now);
  return {};
}

}  // namespace velumo::desktop
