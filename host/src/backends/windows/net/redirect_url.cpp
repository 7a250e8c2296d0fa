/*
 * Turns a redirect's Location into an absolute URL and answers questions about a URL's scheme and
 * origin. resolve_location() splits the base and the location with split_url(), fills in the parts
 * the location lacks from the base, and reassembles the result with join_url(). Fragments are
 * dropped in the split, so they never reach the result.
 */
#include "backends/windows/net/redirect_url.h"

#include <optional>
#include <vector>

#include "core/ascii.h"

namespace velumo::platform {
namespace {

// The five parts of RFC 3986's appendix B; an absent part is nullopt, an empty one "".
struct UrlParts {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
};

UrlParts split_url(std::string_view text) {
  UrlParts parts;
  if (auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
  // The colon must come before any slash or question mark, so "a/b:c" is a path and has no scheme.
  const auto scheme_end = text.find_first_of(":/?");
  if (scheme_end != std::string_view::npos && scheme_end > 0 && text[scheme_end] == ':') {
    std::string scheme;
    for (char c : text.substr(0, scheme_end)) scheme.push_back(ascii_lower(c));
    parts.scheme = scheme;
    text.remove_prefix(scheme_end + 1);
  }
  if (text.starts_with("//")) {
    text.remove_prefix(2);
    const auto end = text.find_first_of("/?");
    parts.authority = std::string(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end);
  }
  const auto question = text.find('?');
  parts.path = std::string(text.substr(0, question));
  if (question != std::string_view::npos) parts.query = std::string(text.substr(question + 1));
  return parts;
}

// RFC 3986, section 5.2.4.
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> kept;
  const bool absolute = path.starts_with('/');
  if (absolute) path.remove_prefix(1);
  bool ends_as_folder = false;
  while (true) {
    const auto slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    // A final dot segment names a folder, so the result must end in a slash: "/a/b/.." becomes
    // "/a/", not "/a". A path that already ends in a slash keeps it through its empty last
    // segment.
    ends_as_folder = last && (segment == "." || segment == "..");
    if (segment == "..") {
      // With nothing left to drop, ".." is ignored, so "/../x" becomes "/x" and cannot climb above
      // the root.
      if (!kept.empty()) kept.pop_back();
    } else if (segment != ".") {
      kept.push_back(segment);
    }
    if (last) break;
    path.remove_prefix(slash + 1);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (ends_as_folder && !out.ends_with('/')) out += '/';
  return out;
}

// RFC 3986, section 5.2.3.
std::string merge_paths(const UrlParts& base, std::string_view reference) {
  if (base.authority && base.path.empty()) return "/" + std::string(reference);
  const auto slash = base.path.rfind('/');
  if (slash == std::string::npos) return std::string(reference);
  // Everything after the base's last slash is replaced: "/a/b" with "c" gives "/a/c".
  return base.path.substr(0, slash + 1) + std::string(reference);
}

// Percent-encodes control characters, spaces and all bytes from 0x7f up, so a space becomes "%20"
// and UTF-8 text is encoded byte by byte. A '%' passes unchanged, so existing escapes are not
// encoded twice.
std::string encode_unsafe(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : text) {
    // Without the cast, a byte above 0x7f could be negative where char is signed, and the shift
    // would give a bad table index.
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7f) {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string join_url(const UrlParts& parts) {
  // The scheme must be present; resolve_location() ensures this by refusing a base without one.
  std::string out = *parts.scheme + ":";
  if (parts.authority) out += "//" + *parts.authority;
  out += parts.path;
  if (parts.query) out += "?" + *parts.query;
  return out;
}

std::string lower(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(ascii_lower(c));
  return out;
}

}  // namespace

Result<std::string> resolve_location(std::string_view base_text, std::string_view location) {
  const auto invalid = [&] { return fail("invalid redirect location `" + std::string(location) + "`"); };
  const UrlParts base = split_url(base_text);
  if (!base.scheme || !base.authority) return invalid();
  // Encoding comes before the split, so line breaks and other control characters in the header's
  // text cannot reach the next request's URL raw.
  const UrlParts reference = split_url(encode_unsafe(location));
  UrlParts target;
  if (reference.scheme) {
    target = reference;
    target.path = remove_dot_segments(reference.path);
  } else {
    target.scheme = base.scheme;
    if (reference.authority) {
      target.authority = reference.authority;
      target.path = remove_dot_segments(reference.path);
      target.query = reference.query;
    } else {
      target.authority = base.authority;
      if (reference.path.empty()) {
        target.path = base.path;
        // A location of only "?y" keeps the base's path and replaces its query; an empty one, or
        // only a fragment, keeps both.
        target.query = reference.query ? reference.query : base.query;
      } else {
        // For base path "/a/b" and location "../c", the merge gives "/a/../c" and the result is
        // "/c".
        target.path = remove_dot_segments(reference.path.starts_with('/') ? reference.path : merge_paths(base, reference.path));
        target.query = reference.query;
      }
    }
  }
  // A web URL without a host goes nowhere; other schemes are refused by the scheme check
  // of the hop that would follow them.
  const bool web = *target.scheme == "http" || *target.scheme == "https";
  // This also refuses "http:page", which has a scheme but no authority and is not read as relative
  // to the base.
  if (web && (!target.authority || target.authority->empty())) return invalid();
  if (target.path.empty()) target.path = "/";
  return join_url(target);
}

// Gives the scheme in lower case, or an empty string when the URL has none.
std::string url_scheme(std::string_view url) {
  const auto parts = split_url(url);
  return parts.scheme ? *parts.scheme : std::string();
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto first = split_url(a);
  const auto second = split_url(b);
  return first.scheme == second.scheme && first.authority && second.authority &&
         lower(*first.authority) == lower(*second.authority);
}

}  // namespace velumo::platform
