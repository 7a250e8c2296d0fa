/*
 * Works on POSIX path texts without asking the file system. normalize splits a path at its slashes
 * and rebuilds it; join glues its parts together and leaves the reduction to normalize. basename,
 * dirname and extname cut the text as it stands, after dropping trailing slashes. These four run
 * check before anything else, so the code after it can count on at least one character.
 */
#include "services/paths/posix_path.h"

#include <vector>

namespace velumo::paths {
namespace {

Result<void> check(std::string_view path) {
  if (path.empty()) return fail("path is empty");
  if (path.find('\0') != std::string_view::npos) return fail("path contains a NUL character");
  return {};
}

// The text without trailing "/" (a root stays "/").
std::string_view trim_trailing(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// The last component of a text without trailing "/" ("" for the root).
std::string_view last_component(std::string_view trimmed) {
  if (trimmed == "/") return {};
  const auto slash = trimmed.rfind('/');
  return slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

Result<std::string> normalize(std::string_view path) {
  if (auto ok = check(path); !ok) return std::unexpected(ok.error());
  const bool absolute = path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  // The bound is inclusive: in "a/" an empty last part starts at 2 and is skipped, then start
  // becomes 3 and the loop ends.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const auto part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A kept ".." occurs in relative paths alone and must not be cancelled by the next one:
      // "../.." keeps both, while "/.." drops its own.
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else if (!absolute) kept.push_back(part);
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  if (out.empty()) out = ".";
  return out;
}

Result<std::string> join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // No slash goes before the first part, or a relative path would turn absolute.
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  if (joined.empty()) return fail("paths is empty");
  return normalize(joined);
}

Result<std::string> basename(std::string_view path, std::string_view ext) {
  if (auto ok = check(path); !ok) return std::unexpected(ok.error());
  const auto name = last_component(trim_trailing(path));
  if (name.empty() || name == "." || name == "..")
    return fail("path `" + std::string(path) + "` has no file name");
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext))
    return std::string(name.substr(0, name.size() - ext.size()));
  return std::string(name);
}

Result<std::string> dirname(std::string_view path) {
  if (auto ok = check(path); !ok) return std::unexpected(ok.error());
  auto trimmed = trim_trailing(path);
  if (trimmed == "/") return std::string("/");
  const auto slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return std::string(".");
  // For "/a" the slash at 0 is itself the parent, so one character is kept. "a//b" is cut to "a/"
  // and needs the second trim.
  auto parent = trim_trailing(trimmed.substr(0, slash == 0 ? 1 : slash));
  return std::string(parent);
}

Result<std::string> extname(std::string_view path) {
  if (auto ok = check(path); !ok) return std::unexpected(ok.error());
  const auto name = last_component(trim_trailing(path));
  // Without this case the last dot of "..", at index 1, would give the extension ".".
  if (name == "..") return std::string();
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string();
  return std::string(name.substr(dot));
}

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

}  // namespace velumo::paths
