/*
 * Converts between RFC 3339 text and DateTime. Parsing moves a one-way cursor over the text, reads
 * each field at its fixed width, and checks the calendar ranges once the whole text has been read.
 * Formatting checks the ranges again, since a DateTime can be filled in by hand, and leaves out
 * what is zero in the fraction and offset. The local time and its offset are kept as written, not
 * converted to UTC.
 */
#include "services/updater/rfc3339.h"

#include <cstdio>

namespace velumo::updater {
namespace {

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table. Both callers test it first.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return kDays[month - 1];
}

class TimestampReader {
 public:
  explicit TimestampReader(std::string_view text) : text_(text) {}

  // Takes exactly `count` digits, so "7" is refused where "07" is needed. "2024" builds up as 2,
  // 20, 202, 2024.
  Result<int> digits(std::size_t count, const char* what) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (pos_ >= text_.size()) return fail(std::string("unexpected end of input while reading ") + what);
      char c = text_[pos_];
      if (c < '0' || c > '9') return fail(std::string("invalid character while reading ") + what);
      value = value * 10 + (c - '0');
      ++pos_;
    }
    return value;
  }

  // Accepts one character out of `accepted`, which is how "Tt" allows either case.
  Result<void> literal(std::string_view accepted, const char* what) {
    if (pos_ >= text_.size()) return fail(std::string("unexpected end of input while reading ") + what);
    if (accepted.find(text_[pos_]) == std::string_view::npos) {
      return fail(std::string("invalid character while reading ") + what);
    }
    ++pos_;
    return {};
  }

  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool peek_digit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  // Has no bounds check of its own: call it only after peek(), peek_digit() or at_end() has shown
  // that a character is left.
  char next() { return text_[pos_++]; }
  bool at_end() const { return pos_ >= text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  TimestampReader r(text);
  DateTime dt;
  VELUMO_TRY(year, r.digits(4, "year"));
  VELUMO_TRY_VOID(r.literal("-", "date separator"));
  VELUMO_TRY(month, r.digits(2, "month"));
  VELUMO_TRY_VOID(r.literal("-", "date separator"));
  VELUMO_TRY(day, r.digits(2, "day"));
  VELUMO_TRY_VOID(r.literal("Tt", "date and time separator"));
  VELUMO_TRY(hour, r.digits(2, "hour"));
  VELUMO_TRY_VOID(r.literal(":", "time separator"));
  VELUMO_TRY(minute, r.digits(2, "minute"));
  VELUMO_TRY_VOID(r.literal(":", "time separator"));
  VELUMO_TRY(second, r.digits(2, "second"));

  std::uint32_t nanos = 0;
  if (r.peek('.')) {
    r.next();
    if (!r.peek_digit()) return fail("invalid character while reading fraction of a second");
    int count = 0;
    while (r.peek_digit()) {
      char c = r.next();
      // Digits after the ninth are read but not added, which also keeps the value below 2^32.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(c - '0');
      ++count;
    }
    // Scales a short fraction up to nanoseconds: ".5" gives 5 and then eight zeros, 500000000.
    for (; count < 9; ++count) nanos *= 10;
  }

  int offset = 0;
  if (r.peek('Z') || r.peek('z')) {
    r.next();
  } else {
    if (r.at_end()) return fail("unexpected end of input while reading offset");
    char sign = r.next();
    if (sign != '+' && sign != '-') return fail("invalid character while reading offset");
    VELUMO_TRY(oh, r.digits(2, "offset hour"));
    VELUMO_TRY_VOID(r.literal(":", "offset separator"));
    VELUMO_TRY(om, r.digits(2, "offset minute"));
    if (oh > 23) return fail("offset hour is out of range");
    if (om > 59) return fail("offset minute is out of range");
    // The sign covers hours and minutes together: "-05:30" gives -(5 * 60 + 30) = -330. "-00:00"
    // gives 0 and is written back as "Z".
    offset = (sign == '-' ? -1 : 1) * (oh * 60 + om);
  }
  if (!r.at_end()) return fail("trailing characters after the date-time");

  // The month check must come before the day check, which uses the month as a table index.
  if (month < 1 || month > 12) return fail("month is out of range");
  if (day < 1 || day > days_in_month(year, month)) return fail("day is out of range");
  if (hour > 23) return fail("hour is out of range");
  if (minute > 59) return fail("minute is out of range");
  // 60 passes here and is settled by the leap second test that follows.
  if (second > 60) return fail("second is out of range");
  if (second == 60) {
    // A leap second exists only as the last second of a UTC day.
    int utc_minutes = ((hour * 60 + minute - offset) % 1440 + 1440) % 1440;
    // "18:59:60-05:00" gives 1139 + 300 = 1439, which is 23:59 UTC. "00:59:60+01:00" gives 59 - 60
    // = -1, and the added 1440 brings that to 1439 as well.
    if (utc_minutes != 23 * 60 + 59) return fail("second is out of range");
    // Stored as the last nanosecond before the minute ends, replacing any fraction given, because
    // format_rfc3339 takes no second above 59.
    second = 59;
    nanos = 999'999'999;
  }

  dt.year = year;
  dt.month = month;
  dt.day = day;
  dt.hour = hour;
  dt.minute = minute;
  dt.second = second;
  dt.nanosecond = nanos;
  dt.offset_minutes = offset;
  return dt;
}

Result<std::string> format_rfc3339(const DateTime& v) {
  // The order matters: the month is tested before days_in_month() runs, and || stops at the first
  // failure.
  if (v.year < 0 || v.year > 9999 || v.month < 1 || v.month > 12 || v.day < 1 ||
      v.day > days_in_month(v.year, v.month) || v.hour < 0 || v.hour > 23 || v.minute < 0 ||
      v.minute > 59 || v.second < 0 || v.second > 59 || v.nanosecond > 999'999'999 ||
      v.offset_minutes <= -24 * 60 || v.offset_minutes >= 24 * 60) {
    return fail("Failed to format date");
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", v.year, v.month, v.day, v.hour,
                v.minute, v.second);
  std::string out = buf;
  if (v.nanosecond != 0) {
    std::snprintf(buf, sizeof buf, "%09u", v.nanosecond);
    std::string frac = buf;
    // The padding to nine digits keeps leading zeros: 1000 ns becomes "000001000" and then
    // "000001". A non-zero digit is sure to be found, since zero was ruled out above.
    frac.erase(frac.find_last_not_of('0') + 1);
    out += "." + frac;
  }
  if (v.offset_minutes == 0) {
    out += "Z";
  } else {
    // The sign is written separately, so the division works on the absolute value: -330 gives 5
    // and 30, written "-05:30". Dividing -330 itself would put a minus on both parts.
    int abs = v.offset_minutes < 0 ? -v.offset_minutes : v.offset_minutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", v.offset_minutes < 0 ? '-' : '+', abs / 60, abs % 60);
    out += buf;
  }
  return out;
}

}  // namespace velumo::updater
