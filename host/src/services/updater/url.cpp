/*
 * Turns the text of an absolute URL into a Url and writes one back out. parse_url runs the helpers
 * in a fixed order: clean the text, cut off the scheme, then the authority, take user info and
 * port off the authority, and split the remainder into path, query and fragment. The helpers pass
 * string_views into one cleaned string held by parse_url, while the Url gets strings of its own.
 * Whether the scheme is special decides how backslashes, host case, an empty host or path and the
 * query's encoding are treated.
 */
#include "services/updater/url.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/percent.h"

namespace velumo::updater {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares exact lower-case names, so it needs the scheme as split_scheme returns it.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Schemes without a default give nullopt, so parse_port keeps whatever port they carry.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

enum class Set { kPath, kQuery, kSpecialQuery, kFragment, kUserinfo };

bool needs_encoding(unsigned char c, Set set) {
  // Covers controls, space, DEL and the bytes of non-ASCII UTF-8 characters. "%" is in none of the
  // sets, so text that is already encoded, such as "%20", does not turn into "%2520".
  if (c <= 0x20 || c >= 0x7f) return true;
  switch (set) {
    case Set::kFragment:
      return c == '"' || c == '<' || c == '>' || c == '`';
    case Set::kQuery:
      return c == '"' || c == '#' || c == '<' || c == '>';
    case Set::kSpecialQuery:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case Set::kPath:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}';
    // ":" is encoded here, so the separator between user and password has to be cut out before
    // encoding, as take_userinfo does.
    case Set::kUserinfo:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}' || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' ||
             c == '\\' || c == ']' || c == '^' || c == '|';
  }
  return false;
}

std::string encode(std::string_view in, Set set) {
  return percent_encode(in, [set](unsigned char c) { return needs_encoding(c, set); });
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }
bool is_double_dot(std::string_view s) {
  // The longest spelling of ".." is "%2e%2e", six characters.
  if (s.size() < 2 || s.size() > 6) return false;
  std::string l;
  for (char c : s) l += lower(c);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Resolves the segments as a stack: "/a/./b/../c" pushes "a", skips ".", pushes "b", pops it at
// ".." and pushes "c", giving "/a/c". A non-empty `raw` must begin with its slash, since splitting
// starts at index 1.
std::string normalise_path(std::string_view raw, bool special) {
  std::string path(raw);
  if (special) std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return special ? "/" : "";
  // Split after the leading "/", resolve "." and "..".
  std::vector<std::string> out;
  std::size_t start = 1;
  bool trailing_slash = false;
  // "<=" lets the empty segment after a final "/" through: for "/a/" the last round has start 3
  // and size 3, pushes "", and the slash survives.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view seg(path.data() + start, end - start);
    bool last = end == path.size();
    if (is_double_dot(seg)) {
      // ".." at the root has nothing to pop, so "/../x" becomes "/x".
      if (!out.empty()) out.pop_back();
      // A dot segment at the end leaves a folder: "/a/b/.." gives "/a/", not "/a".
      trailing_slash = last;
    } else if (is_single_dot(seg)) {
      trailing_slash = last;
    } else {
      out.emplace_back(encode(seg, Set::kPath));
      trailing_slash = false;
    }
    start = end + 1;
  }
  std::string result;
  for (const auto& seg : out) result += "/" + seg;
  if (trailing_slash || result.empty()) result += "/";
  return result;
}

Result<std::string> parse_host(std::string_view host, bool special) {
  if (host.empty()) {
    if (special) return fail("empty host");
    return std::string();
  }
  if (host.front() == '[') {
    // Three characters are the least that leave something between the brackets.
    if (host.size() < 3 || host.back() != ']') return fail("invalid IPv6 address");
    std::string out = "[";
    for (char c : host.substr(1, host.size() - 2)) {
      if (!(is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f') || c == ':' || c == '.')) {
        return fail("invalid IPv6 address");
      }
      out += lower(c);
    }
    return out + "]";
  }
  std::string out;
  for (char ch : host) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and miss the
    // comparison below.
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return fail("invalid international domain name");
    if (c <= 0x20 || c == 0x7f || std::string_view("#%/:<>?@[\\]^|").find(ch) != std::string_view::npos) {
      return fail("invalid domain character");
    }
    // Only special schemes have their host lower-cased; for others the case is kept.
    out += special ? lower(ch) : ch;
  }
  return out;
}

// The input without leading and trailing C0 controls and spaces, and without tabs and
// newlines anywhere.
std::string without_controls(std::string_view input) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  // Tabs and line breaks go from the middle too, so a URL wrapped over two lines still parses as
  // one.
  std::string text;
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  }
  return text;
}

// The scheme, lower-cased, and what follows its ":".
Result<std::pair<std::string, std::string_view>> split_scheme(std::string_view text) {
  // The npos test comes first, so text[0] is never read from an empty text. "localhost:8080/x"
  // passes here with the scheme "localhost" and fails in take_authority, which finds no "//".
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return fail("relative URL without a base");
  std::string scheme;
  for (char c : text.substr(0, colon)) {
    if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return fail("relative URL without a base");
    scheme += lower(c);
  }
  // The second part is a view into `text`, whose storage must outlive it.
  return std::pair{std::move(scheme), text.substr(colon + 1)};
}

// Takes the authority (after the "//" a hierarchical URL must have) off the front of
// `rest`, which keeps the path, query and fragment.
Result<std::string_view> take_authority(std::string_view& rest, bool special) {
  // Special schemes accept "\" wherever "/" separates; normalise_path later turns those left in
  // the path into "/".
  auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
  if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) return fail("relative URL without a base");
  rest.remove_prefix(2);
  // For "//u@h:1/p?q" the authority is "u@h:1" and `rest` keeps "/p?q", its leading slash
  // included.
  std::size_t end = 0;
  while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
  std::string_view authority = rest.substr(0, end);
  rest.remove_prefix(end);
  return authority;
}

// Takes "user[:password]@" off the front of `authority`, percent-encoded; empty when none.
std::string take_userinfo(std::string_view& authority) {
  // The last "@" separates, so in "a@b@host" the user is "a@b", stored as "a%40b".
  std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view userinfo = authority.substr(0, at);
  authority.remove_prefix(at + 1);
  // The ":" between user and password stays a separator.
  std::size_t sep = userinfo.find(':');
  // Only the first ":" separates: "user:pa:ss" becomes "user:pa%3Ass".
  if (sep == std::string_view::npos) return encode(userinfo, Set::kUserinfo);
  return encode(userinfo.substr(0, sep), Set::kUserinfo) + ":" + encode(userinfo.substr(sep + 1), Set::kUserinfo);
}

// Splits "host[:port]" (an IPv6 literal in brackets); the port text is absent without ":".
Result<std::pair<std::string_view, std::optional<std::string_view>>> split_port(std::string_view host) {
  std::size_t port_colon = std::string_view::npos;
  if (!host.empty() && host.front() == '[') {
    // The colons inside the brackets belong to the address: "[::1]:8080" splits at index 5, after
    // the "]".
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return fail("invalid IPv6 address");
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return fail("invalid IPv6 address");
      port_colon = close + 1;
    }
  } else {
    port_colon = host.rfind(':');
  }
  if (port_colon == std::string_view::npos) return std::pair{host, std::optional<std::string_view>()};
  return std::pair{host.substr(0, port_colon), std::optional<std::string_view>(host.substr(port_colon + 1))};
}

// The port a URL keeps: absent when not given or the scheme's default.
Result<std::optional<std::uint16_t>> parse_port(std::string_view text, std::string_view scheme) {
  // "host:" with nothing after the colon counts as no port given.
  if (text.empty()) return std::optional<std::uint16_t>();
  std::uint32_t port = 0;
  for (char c : text) {
    if (!is_digit(c)) return fail("invalid port number");
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    // Checking after each digit keeps the sum within 32 bits however long the text is: at most
    // 65535 * 10 + 9 is reached before it fails.
    if (port > 65535) return fail("invalid port number");
  }
  // A nullopt default equals no number. "https" with 443 drops the port, "http" with 443 keeps it.
  if (default_port(scheme) == port) return std::optional<std::uint16_t>();
  return std::optional<std::uint16_t>(static_cast<std::uint16_t>(port));
}

// Fills in the path, query and fragment from what follows the authority.
void read_path_query_fragment(std::string_view rest, bool special, Url& url) {
  // The fragment is cut first because a "?" after "#" belongs to it: "/p#a?b" has the fragment
  // "a?b" and no query.
  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = encode(rest.substr(hash + 1), Set::kFragment);
    rest = rest.substr(0, hash);
  }
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query = encode(rest.substr(question + 1), special ? Set::kSpecialQuery : Set::kQuery);
    rest = rest.substr(0, question);
  }
  url.path = normalise_path(rest, special);
}

}  // namespace

// Adds only the separators and encodes nothing, so the fields must already be in their encoded
// form.
std::string Url::to_string() const {
  std::string out = scheme + "://";
  if (!userinfo.empty()) out += userinfo + "@";
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  // Tests presence, not content: "/p?" has an empty query and keeps its "?".
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

Result<Url> parse_url(std::string_view input) {
  // Owns the characters that `rest`, `authority` and the host and port views point into, so it has
  // to live until the end.
  const std::string text = without_controls(input);
  Url url;
  VELUMO_TRY(scheme, split_scheme(text));
  url.scheme = std::move(scheme.first);
  std::string_view rest = scheme.second;
  const bool special = is_special(url.scheme);
  VELUMO_TRY(authority, take_authority(rest, special));
  // Must run before split_port, which would otherwise take "pw@host" in "user:pw@host" for the
  // port.
  url.userinfo = take_userinfo(authority);
  VELUMO_TRY(host_and_port, split_port(authority));
  VELUMO_TRY(host, parse_host(host_and_port.first, special));
  url.host = std::move(host);
  if (host_and_port.second) {
    VELUMO_TRY(port, parse_port(*host_and_port.second, url.scheme));
    url.port = port;
  }
  read_path_query_fragment(rest, special, url);
  return url;
}

}  // namespace velumo::updater
