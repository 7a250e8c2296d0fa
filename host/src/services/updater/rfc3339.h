#pragma once
// RFC 3339 date-times: reading (lower-case "t"/"z" accepted) and writing in the form the
// update check hands the page.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velumo::updater {

struct DateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // local time minus UTC

  bool operator==(const DateTime&) const = default;
};

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)". Checks calendar ranges; a
// leap second (60) is accepted only at 23:59 UTC and read as 59.999999999 seconds.
// Fraction digits beyond nanoseconds are dropped. Errors: a text naming the faulty part.
[[nodiscard]] Result<DateTime> parse_rfc3339(std::string_view text);

// Writes "YYYY-MM-DDTHH:MM:SS[.fraction]" with trailing fraction zeros removed (no
// fraction when zero), then "Z" for a zero offset or "+HH:MM"/"-HH:MM".
// Error: "Failed to format date" when a field is outside what the form can hold.
[[nodiscard]] Result<std::string> format_rfc3339(const DateTime& value);

}  // namespace velumo::updater
