#include "services/fs/fs_path.h"

#include "core/ascii.h"
#include "core/percent.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace velumo::fs {
namespace {

// The scheme of a URL ("file" in "file:///x"), when the text starts with one.
std::optional<std::string_view> url_scheme(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return text.substr(0, i);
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
  const std::size_t cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  if (!path.starts_with('/')) return fail("URL is not a valid path");
  std::vector<std::string> segments;
  std::size_t start = 1;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string_view segment = path.substr(start, i - start);
    start = i + 1;
    const bool last = i == path.size();
    if (segment == "." || equals_ignoring_ascii_case(segment, "%2e")) {
      if (last) segments.emplace_back();
    } else if (segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") || equals_ignoring_ascii_case(segment, "%2e.") ||
               equals_ignoring_ascii_case(segment, "%2e%2e")) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else {
      // An encoded "/" would become a separator after the dot segments were resolved,
      // so "x%2f..%2f..%2fy" would climb out of where it seems to be: refused.
      if (percent_decode(segment).find('/') != std::string::npos) return fail("URL is not a valid path");
      segments.emplace_back(segment);
    }
  }
  std::string joined;
  for (const auto& segment : segments) joined += "/" + segment;
  if (joined.empty()) joined = "/";
  std::string decoded = percent_decode(joined);
  if (decoded.find('\0') != std::string::npos) return fail("URL is not a valid path");
  return decoded;
}

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

// XDG_<NAME>_DIR from user-dirs.dirs: `XDG_PICTURES_DIR="$HOME/Obrázky"`.
std::optional<std::string> user_dir(const FolderEnvironment& e, const std::string& home, const std::string& name) {
  const std::string config = non_empty(e.env("XDG_CONFIG_HOME")).value_or(home + "/.config");
  auto text = e.read_file(config + "/user-dirs.dirs");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  const std::string key = "XDG_" + name + "_DIR=";
  std::optional<std::string> found;
  while (std::getline(lines, line)) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, key.size(), key) != 0) continue;
    std::string value = line.substr(first + key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    else if (!value.starts_with('/')) continue;
    // "$HOME/" alone means the folder is not set up.
    if (value == home || value == home + "/") return std::nullopt;
    found = value;
  }
  return found;
}

}  // namespace

std::string percent_decode(std::string_view text) { return percent_decode_bytes(text); }

Result<std::string> to_file_path(std::string_view text) {
  if (auto scheme = url_scheme(text); scheme && scheme->size() > 1) {
    if (!equals_ignoring_ascii_case(*scheme, "file")) return fail("URL is not a valid path");
    return file_url_path(text.substr(scheme->size() + 1));
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/') continue;
    if (text.substr(start, i - start) == "..") return fail(std::string(kUnsafePath));
    start = i + 1;
  }
  return std::string(text);
}

std::optional<BaseDir> base_dir_from_code(std::int64_t code) {
  if (code < static_cast<int>(BaseDir::Audio) || code > static_cast<int>(BaseDir::Template)) return std::nullopt;
  return static_cast<BaseDir>(code);
}

Result<std::string> resolve_base_dir(BaseDir dir, const FolderEnvironment& e) {
  auto home = non_empty(e.env("HOME"));
  auto need_home = [&]() -> Result<std::string> {
    if (!home) return fail("unknown path: the home folder is not set");
    return *home;
  };
  auto xdg = [&](const char* variable, const char* fallback) -> Result<std::string> {
    if (auto value = non_empty(e.env(variable)); value && value->starts_with('/')) return *value;
    VELUMO_TRY(home, need_home());
    return home + fallback;
  };
  auto special = [&](const char* name, const char* what) -> Result<std::string> {
    VELUMO_TRY(home, need_home());
    if (auto value = user_dir(e, home, name)) return *value;
    if (std::string_view(name) == "DESKTOP") return home + "/Desktop";
    return fail(std::string("unknown path: the system has no ") + what + " folder");
  };
  auto app = [&](Result<std::string> base, const char* suffix = "") -> Result<std::string> {
    VELUMO_TRY(folder, std::move(base));
    return folder + "/" + e.identifier + suffix;
  };
  switch (dir) {
    case BaseDir::Audio: return special("MUSIC", "music");
    case BaseDir::Cache: return xdg("XDG_CACHE_HOME", "/.cache");
    case BaseDir::Config: return xdg("XDG_CONFIG_HOME", "/.config");
    case BaseDir::Data:
    case BaseDir::LocalData: return xdg("XDG_DATA_HOME", "/.local/share");
    case BaseDir::Document: return special("DOCUMENTS", "documents");
    case BaseDir::Download: return special("DOWNLOAD", "download");
    case BaseDir::Picture: return special("PICTURES", "pictures");
    case BaseDir::Public: return special("PUBLICSHARE", "public");
    case BaseDir::Video: return special("VIDEOS", "videos");
    case BaseDir::Resource:
      if (e.executable_dir.empty()) return fail("unknown path: the program's folder is not known");
      return e.executable_dir;
    case BaseDir::Temp: return e.temp_dir;
    case BaseDir::AppConfig: return app(xdg("XDG_CONFIG_HOME", "/.config"));
    case BaseDir::AppData:
    case BaseDir::AppLocalData: return app(xdg("XDG_DATA_HOME", "/.local/share"));
    case BaseDir::AppCache: return app(xdg("XDG_CACHE_HOME", "/.cache"));
    case BaseDir::AppLog: return app(xdg("XDG_DATA_HOME", "/.local/share"), "/logs");
    case BaseDir::Desktop: return special("DESKTOP", "desktop");
    case BaseDir::Executable: return xdg("XDG_BIN_HOME", "/.local/bin");
    case BaseDir::Font: {
      VELUMO_TRY(data, xdg("XDG_DATA_HOME", "/.local/share"));
      return data + "/fonts";
    }
    case BaseDir::Home: return need_home();
    case BaseDir::Runtime:
      if (auto value = non_empty(e.env("XDG_RUNTIME_DIR"))) return *value;
      return fail("unknown path: the system has no runtime folder");
    case BaseDir::Template: return special("TEMPLATES", "templates");
  }
  return fail("unknown path");
}

std::string join_base(const std::string& base, const std::string& path) {
  if (path.starts_with('/')) return path;
  if (path.empty()) return base;
  if (base.ends_with('/')) return base + path;
  return base + "/" + path;
}

}  // namespace velumo::fs
