/*
 * Parses, writes and orders semantic versions. parse_version drives a cursor through the three
 * numbers, then an optional "-" list and an optional "+" list, and stops at the first error.
 * compare_versions goes through the same parts in the same order, and its result is decided by the
 * first that differs. Unlike the precedence rule of Semantic Versioning, this order also counts
 * build metadata.
 */
#include "services/updater/semver.h"

#include <algorithm>
#include <limits>

namespace velumo::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// An empty string does not count as a number.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

class VersionReader {
 public:
  explicit VersionReader(std::string_view text) : text_(text) {}

  Result<std::uint64_t> number(const char* what) {
    std::size_t start = pos_;
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    std::string_view digits = text_.substr(start, pos_ - start);
    if (digits.empty()) return fail(unexpected(what));
    // "0" alone is valid, "01" is not.
    if (digits.size() > 1 && digits[0] == '0') {
      return fail(std::string("invalid leading zero in ") + what);
    }
    std::uint64_t value = 0;
    for (char c : digits) {
      auto d = static_cast<std::uint64_t>(c - '0');
      // Tests before multiplying, so the value cannot wrap. At 1844674407370955161 a further 5
      // still fits and gives the 64-bit maximum, while a 6 is refused.
      if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        return fail(std::string("value of ") + what + " exceeds u64::MAX");
      }
      value = value * 10 + d;
    }
    return value;
  }

  Result<void> expect(char c, const char* what) {
    if (pos_ >= text_.size() || text_[pos_] != c) return fail(unexpected(what));
    ++pos_;
    return {};
  }

  // Dot-separated identifiers up to `stop` (or the end).
  Result<std::vector<std::string>> identifiers(const char* what, bool numeric_rule, char stop) {
    std::vector<std::string> out;
    for (;;) {
      std::size_t start = pos_;
      while (pos_ < text_.size() && is_ident_char(text_[pos_])) ++pos_;
      std::string_view id = text_.substr(start, pos_ - start);
      // A missing identifier, as in "1.0.0-", "1.0.0-a..b" or "1.0.0-+b", is an empty segment. A
      // character that could not follow an identifier either is reported as unexpected.
      if (id.empty()) {
        if (pos_ < text_.size() && text_[pos_] != '.' && text_[pos_] != stop) return fail(unexpected(what));
        return fail(std::string("empty identifier segment in ") + what);
      }
      // Applies to purely numeric identifiers: with the rule on, "01" is refused but "01a" passes.
      // parse_version turns it on for the pre-release and off for build metadata.
      if (numeric_rule && all_digits(id) && id.size() > 1 && id[0] == '0') {
        return fail(std::string("invalid leading zero in ") + what);
      }
      out.emplace_back(id);
      if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        continue;
      }
      // `stop` is left unread, so that parse_version can see the "+" and go on to the build
      // metadata.
      if (pos_ == text_.size() || text_[pos_] == stop) return out;
      return fail(unexpected(what));
    }
  }

  bool at_end() const { return pos_ >= text_.size(); }
  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  void skip() { ++pos_; }

  std::string unexpected(const char* what) const {
    if (pos_ >= text_.size()) return std::string("unexpected end of input while parsing ") + what;
    return std::string("unexpected character '") + text_[pos_] + "' while parsing " + what;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Digit strings without leading zeros: a shorter one is smaller.
std::strong_ordering compare_digit_strings(std::string_view a, std::string_view b) {
  // Comparing lengths first puts "9" before "10", which plain text order would not. Nothing is
  // converted to an integer, so identifiers of any length work.
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

// Numbers compare by value and come before text: 1.0.0-2 < 1.0.0-10 < 1.0.0-alpha. Text compares
// byte by byte, so upper case sorts before lower case.
std::strong_ordering compare_pre_ident(const std::string& a, const std::string& b) {
  bool da = all_digits(a), db = all_digits(b);
  if (da && db) return compare_digit_strings(a, b);
  if (da) return std::strong_ordering::less;
  if (db) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_build_ident(const std::string& a, const std::string& b) {
  bool da = all_digits(a), db = all_digits(b);
  if (da && db) {
    auto strip = [](std::string_view s) {
      std::size_t i = s.find_first_not_of('0');
      return i == std::string_view::npos ? std::string_view() : s.substr(i);
    };
    // Build numbers may carry leading zeros, so these are stripped before comparing. "0" becomes
    // empty and stays below "1". With equal values the longer text is greater, "7" < "007", so
    // different texts do not compare as equal.
    auto by_value = compare_digit_strings(strip(a), strip(b));
    if (by_value != 0) return by_value;
    return a.size() <=> b.size();
  }
  if (da) return std::strong_ordering::less;
  if (db) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

// The first unequal pair decides. If one list is the start of the other, the shorter is smaller:
// "alpha" < "alpha.1".
template <class Cmp>
std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b, Cmp cmp) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto c = cmp(a[i], b[i]);
    if (c != 0) return c;
  }
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += '.';
    out += ids[i];
  }
  return out;
}

}  // namespace

std::string Version::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + join(pre);
  if (!build.empty()) out += "+" + join(build);
  return out;
}

Result<Version> parse_version(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  VersionReader r(text);
  Version v;
  VELUMO_TRY(major, r.number("major version number"));
  VELUMO_TRY_VOID(r.expect('.', "major version number"));
  VELUMO_TRY(minor, r.number("minor version number"));
  VELUMO_TRY_VOID(r.expect('.', "minor version number"));
  VELUMO_TRY(patch, r.number("patch version number"));
  v.major = major;
  v.minor = minor;
  v.patch = patch;
  if (r.peek('-')) {
    r.skip();
    // "+" ends this list because it opens the build metadata. A "-" inside an identifier is an
    // ordinary character, so "1.0.0-a-b" has the single identifier "a-b".
    VELUMO_TRY(pre, r.identifiers("pre-release identifier", true, '+'));
    v.pre = std::move(pre);
  }
  if (r.peek('+')) {
    r.skip();
    VELUMO_TRY(build, r.identifiers("build metadata", false, '\0'));
    v.build = std::move(build);
  }
  if (!r.at_end()) return fail(r.unexpected("patch version number"));
  return v;
}

// Removes every leading "v", so "vv1.2.3" becomes "1.2.3". A capital "V" stays, and parse_version
// then refuses it.
std::string_view strip_leading_v(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  return text;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // Exactly one side has a pre-release here, and that side is the lower: 1.0.0-rc < 1.0.0.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_lists(a.pre, b.pre, compare_pre_ident); c != 0) return c;
  // The reverse of the pre-release rule: having build metadata makes a version greater, so 1.0.0 <
  // 1.0.0+1.
  if (a.build.empty() != b.build.empty()) {
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return compare_lists(a.build, b.build, compare_build_ident);
}

// Says nothing about which version is newer. Build metadata counts, so 1.0.0+1 and 1.0.0+2 differ.
bool versions_differ(const Version& a, const Version& b) {
  return a.major != b.major || a.minor != b.minor || a.patch != b.patch || a.pre != b.pre ||
         a.build != b.build;
}

}  // namespace velumo::updater
