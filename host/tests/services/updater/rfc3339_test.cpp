/*
 * Parses date texts into a DateTime and writes them back, which shows both what is accepted and
 * the one form that comes out. Parsing is strict about shape and ranges, and writing can fail too,
 * because a DateTime can hold values the text form has no room for.
 */
#include "services/updater/rfc3339.h"

#include <gtest/gtest.h>

namespace velumo::updater {
namespace {

TEST(Rfc3339Test, ReadsAndRewrites) {
  // Trailing zeros of the fraction go, and digits past the ninth are cut, not rounded. A zero
  // offset of either sign becomes Z. Second 60 turns into 59.999999999; 00:59:60+01:00 qualifies
  // because it is 23:59:60 in UTC.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-05-01t10:00:00.500z", "2024-05-01T10:00:00.5Z"},
      {"2024-05-01T10:00:00+02:00", "2024-05-01T10:00:00+02:00"},
      {"2024-05-01T10:00:00-05:30", "2024-05-01T10:00:00-05:30"},
      {"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00.123456789Z", "2024-05-01T10:00:00.123456789Z"},
      {"2024-05-01T10:00:00.1234567891234Z", "2024-05-01T10:00:00.123456789Z"},
      {"2024-05-01T10:00:00.010Z", "2024-05-01T10:00:00.01Z"},
      {"2024-05-01T10:00:00+00:00", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00-00:00", "2024-05-01T10:00:00Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999999999Z"},
      {"2017-01-01T00:59:60+01:00", "2017-01-01T00:59:59.999999999+01:00"},
  };
  for (const auto& [in, out] : cases) {
    auto parsed = parse_rfc3339(in);
    ASSERT_TRUE(parsed.has_value()) << in << ": " << parsed.error().message;
    auto written = format_rfc3339(*parsed);
    ASSERT_TRUE(written.has_value()) << in;
    EXPECT_EQ(*written, out) << in;
  }
}

TEST(Rfc3339Test, RejectsMalformedAndOutOfRange) {
  // Second 60 is refused at 10:00:60Z, though the table above takes it at the end of a UTC year.
  // Offsets need two digits, a colon and two digits.
  for (const char* text : {"", "2024-05-01", "2024-05-01T10:00Z", "2024-05-01 10:00:00Z", "2024-05-01T10:00:00",
                           "2024-13-01T00:00:00Z", "2024-00-01T00:00:00Z", "2023-02-29T00:00:00Z",
                           "2024-04-31T00:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T10:60:00Z",
                           "2024-05-01T10:00:61Z", "2024-05-01T10:00:60Z", "2024-05-01T10:00:00.Z",
                           "2024-05-01T10:00:00+2:00", "2024-05-01T10:00:00+24:00", "2024-05-01T10:00:00+02:60",
                           "2024-05-01T10:00:00Zjunk", "24-05-01T10:00:00Z", "2024-05-01T10:00:00+0200"}) {
    EXPECT_FALSE(parse_rfc3339(text).has_value()) << text;
  }
}

TEST(Rfc3339Test, FormatFailsOutsideTheForm) {
  DateTime big;
  // The year has four digits in the text, so 10000 does not fit.
  big.year = 10000;
  EXPECT_EQ(format_rfc3339(big).error().message, "Failed to format date");
  DateTime offset;
  // 1440 minutes would be written as +24:00, which the parser refuses as well.
  offset.offset_minutes = 24 * 60;
  EXPECT_EQ(format_rfc3339(offset).error().message, "Failed to format date");
}

}  // namespace
}  // namespace velumo::updater
