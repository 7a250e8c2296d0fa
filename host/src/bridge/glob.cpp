#include "bridge/glob.h"

#include <vector>

namespace velumo::bridge {
namespace {

std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '/') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Matches a character class starting at p[pi] == '['; advances pi past it.
// Returns false for a malformed class (the '[' is then taken literally by the caller).
bool match_class(std::string_view p, std::size_t& pi, char c, bool& matched) {
  std::size_t i = pi + 1;
  bool negate = false;
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  while (i < p.size() && (p[i] != ']' || first)) {
    first = false;
    char lo = p[i];
    if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
      char hi = p[i + 2];
      if (lo <= c && c <= hi) found = true;
      i += 3;
    } else {
      if (lo == c) found = true;
      ++i;
    }
  }
  if (i >= p.size()) return false;  // no closing ']'
  pi = i + 1;
  matched = found != negate;
  return true;
}

// One component against one component pattern (no "/" in either).
bool match_component(std::string_view p, std::string_view t) {
  std::size_t pi = 0, ti = 0, star_p = std::string_view::npos, star_t = 0;
  while (ti < t.size()) {
    if (pi < p.size()) {
      char pc = p[pi];
      if (pc == '*') {
        star_p = ++pi;
        star_t = ti;
        continue;
      }
      if (pc == '?') {
        ++pi;
        ++ti;
        continue;
      }
      if (pc == '[') {
        std::size_t next = pi;
        bool matched = false;
        if (match_class(p, next, t[ti], matched)) {
          if (matched) {
            pi = next;
            ++ti;
            continue;
          }
        } else if (t[ti] == '[') {
          ++pi;
          ++ti;
          continue;
        }
      } else if (pc == t[ti]) {
        ++pi;
        ++ti;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p;
    ti = ++star_t;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Component-wise match. `failed` remembers (pattern index, text index) pairs already
// known not to match, so patterns with many "**" stay linear in the product of the
// two lengths instead of exponential.
bool match_parts(const std::vector<std::string_view>& p, std::size_t pi, const std::vector<std::string_view>& t,
                 std::size_t ti, std::vector<bool>& failed) {
  const std::size_t start_pi = pi, start_ti = ti;
  auto remember = [&] {
    failed[start_pi * (t.size() + 1) + start_ti] = true;
    return false;
  };
  if (failed[pi * (t.size() + 1) + ti]) return false;
  while (pi < p.size()) {
    if (p[pi] == "**") {
      // Collapse runs of "**" and try every split point.
      while (pi + 1 < p.size() && p[pi + 1] == "**") ++pi;
      if (pi + 1 == p.size()) return true;
      for (std::size_t k = ti; k <= t.size(); ++k)
        if (match_parts(p, pi + 1, t, k, failed)) return true;
      return remember();
    }
    if (ti >= t.size() || !match_component(p[pi], t[ti])) return remember();
    ++pi;
    ++ti;
  }
  return ti == t.size() || remember();
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  const auto p = split(pattern);
  const auto t = split(text);
  std::vector<bool> failed((p.size() + 1) * (t.size() + 1), false);
  return match_parts(p, 0, t, 0, failed);
}

std::string glob_escape(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  for (char c : literal) {
    if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace velumo::bridge
