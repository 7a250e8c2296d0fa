/*
 * Turns the text of a path or file URL into a plain path, and a numeric folder code into the
 * folder that relative paths are joined to. to_file_path picks the branch: URLs have their dot
 * segments resolved, while plain paths containing ".." are refused. For folders the order is
 * base_dir_from_code, resolve_base_dir, join_base. A path from a file URL starts with "/", so
 * join_base returns it without the base.
 */
#include "services/fs/fs_path.h"

#include "core/ascii.h"
#include "core/percent.h"
#include "services/paths/folders.h"

#include <array>
#include <cctype>
#include <vector>

namespace velumo::fs {
namespace {

// The scheme of a URL ("file" in "file:///x"), when the text starts with one.
std::optional<std::string_view> url_scheme(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return text.substr(0, i);
    // Any other character before a colon means there is no scheme: "a/b:c" stops at the slash and
    // is treated as a path.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return std::nullopt;
}

// A file URL's path: host empty or "localhost", dot segments resolved as a URL parser
// does, then percent-decoded. A segment holding an encoded "/" is refused.
Result<std::string> file_url_path(std::string_view rest) {
  std::string_view path;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost")) return fail("URL is not a valid path");
    path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  } else {
    path = rest;
  }
  // Cut before decoding, so an encoded "%3F" stays part of the name while a bare "?" ends the
  // path.
  const std::size_t cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  if (!path.starts_with('/')) return fail("URL is not a valid path");
  std::vector<std::string> segments;
  std::size_t start = 1;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    // The loop runs one step past the end so that the last segment is handled without a closing
    // slash.
    if (i < path.size() && path[i] != '/') continue;
    const std::string_view segment = path.substr(start, i - start);
    start = i + 1;
    const bool last = i == path.size();
    if (segment == "." || equals_ignoring_ascii_case(segment, "%2e")) {
      if (last) segments.emplace_back();
    } else if (segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") || equals_ignoring_ascii_case(segment, "%2e.") ||
               equals_ignoring_ascii_case(segment, "%2e%2e")) {
      // At the root there is nothing to remove, so "/../a" gives "/a".
      if (!segments.empty()) segments.pop_back();
      // The empty segment keeps the closing slash: "/a/b/.." becomes "/a/".
      if (last) segments.emplace_back();
    } else {
      // An encoded "/" would become a separator after the dot segments were resolved,
      // so "x%2f..%2f..%2fy" would climb out of where it seems to be: refused.
      if (percent_decode(segment).find('/') != std::string::npos) return fail("URL is not a valid path");
      // Stored still encoded, because the joined path is decoded once below; decoding here too
      // would turn "%2541" into "A" instead of "%41".
      segments.emplace_back(segment);
    }
  }
  std::string joined;
  for (const auto& segment : segments) joined += "/" + segment;
  if (joined.empty()) joined = "/";
  std::string decoded = percent_decode(joined);
  // "%00" decodes to a NUL, which would end the path early wherever it is used as a C string.
  if (decoded.find('\0') != std::string::npos) return fail("URL is not a valid path");
  return decoded;
}

// The folder table's name for each code, in the codes' order (Audio = 1).
constexpr std::array<std::string_view, 23> kBaseDirNames = {
    "audio",    "cache",     "config",   "data",    "localData",    "document", "download", "picture",  // 1-8
    "public",   "video",     "resource", "temp",    "appConfig",    "appData",  "appLocalData",         // 9-15
    "appCache", "appLog",    "desktop",  "executable", "font",      "home",     "runtime",  "template", // 16-23
};
// Breaks the build when a code is added at the end without a name. It compares the length only, so
// the order must be kept by hand.
static_assert(kBaseDirNames.size() == static_cast<std::size_t>(BaseDir::Template));

}  // namespace

std::string percent_decode(std::string_view text) { return percent_decode_bytes(text); }

Result<std::string> to_file_path(std::string_view text) {
  // A one-letter scheme is not taken for a URL, so "C:/x" goes on as a plain path.
  if (auto scheme = url_scheme(text); scheme && scheme->size() > 1) {
    if (!equals_ignoring_ascii_case(*scheme, "file")) return fail("URL is not a valid path");
    return file_url_path(text.substr(scheme->size() + 1));
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/') continue;
    // Whole components are compared: "a/../b" is refused, "a..b" passes.
    if (text.substr(start, i - start) == "..") return fail(std::string(kUnsafePath));
    start = i + 1;
  }
  return std::string(text);
}

std::optional<BaseDir> base_dir_from_code(std::int64_t code) {
  // The range check keeps the table index in resolve_base_dir valid: codes 1 to 23 become indexes
  // 0 to 22, while 0 and 24 give nothing.
  if (code < static_cast<int>(BaseDir::Audio) || code > static_cast<int>(BaseDir::Template)) return std::nullopt;
  return static_cast<BaseDir>(code);
}

Result<std::string> resolve_base_dir(BaseDir dir, const platform::FolderEnvironment& environment) {
  return paths::resolve_directory(kBaseDirNames[static_cast<std::size_t>(dir) - 1], environment);
}

std::string join_base(const std::string& base, const std::string& path) {
  if (path.starts_with('/')) return path;
  if (path.empty()) return base;
  // Avoids a doubled slash, as with the base "/".
  if (base.ends_with('/')) return base + path;
  return base + "/" + path;
}

}  // namespace velumo::fs
