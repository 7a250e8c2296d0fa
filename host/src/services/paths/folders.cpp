#include "services/paths/folders.h"

#include <array>
#include <sstream>

#include "services/paths/posix_path.h"

namespace velumo::paths {
namespace {

constexpr std::array<std::string_view, 22> kNames = {
    "home",   "desktop", "document", "download",  "picture",   "audio",        "video",    "template",
    "public", "config",  "data",     "localData", "cache",     "runtime",      "temp",     "appConfig",
    "appData", "appLocalData", "appCache", "appLog", "executable", "resource"};

std::string unavailable(std::string_view name) {
  return "the " + std::string(name) + " folder is not available on this system";
}

std::optional<std::string> absolute_variable(const FolderEnvironment& e, std::string_view key) {
  auto it = e.variables.find(key);
  if (it == e.variables.end() || !it->second.starts_with('/')) return std::nullopt;
  return it->second;
}

// The value of one `XDG_<KEY>_DIR="…"` line, with the shell's backslash escapes undone;
// nullopt when the line is not exactly of that form.
std::optional<std::string> quoted_value(std::string_view line, std::string_view key) {
  if (!line.starts_with(key) || line.size() < key.size() + 2) return std::nullopt;
  std::string_view rest = line.substr(key.size());
  if (rest.front() != '"' || rest.back() != '"') return std::nullopt;
  rest = rest.substr(1, rest.size() - 2);
  std::string value;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '"') return std::nullopt;
    if (rest[i] == '\\') {
      if (++i == rest.size()) return std::nullopt;
    }
    value += rest[i];
  }
  return value;
}

// A user folder from user-dirs.dirs, "" when it is switched off, nullopt when absent.
std::optional<std::string> user_dir(const FolderEnvironment& e, const std::string& home, const std::string& config,
                                    std::string_view xdg_name) {
  if (!e.read_file) return std::nullopt;
  auto text = e.read_file(config + "/user-dirs.dirs");
  if (!text) return std::nullopt;
  const std::string key = "XDG_" + std::string(xdg_name) + "_DIR=";
  std::optional<std::string> found;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    auto value = quoted_value(line, key);
    if (!value) continue;
    if (*value == "$HOME" || *value == "$HOME/") found = "";
    else if (value->starts_with("$HOME/")) found = home + value->substr(5);
    else if (value->starts_with('/')) found = *value;
  }
  if (found && !found->empty()) {
    auto normal = normalize(*found);
    if (!normal || *normal == home) return std::string();
    return *normal;
  }
  return found;
}

}  // namespace

std::span<const std::string_view> directory_names() { return kNames; }

Result<std::string> resolve_directory(std::string_view name, const FolderEnvironment& e) {
  const auto home = absolute_variable(e, "HOME");
  auto base = [&](std::string_view variable, std::string_view fallback) -> std::optional<std::string> {
    if (auto value = absolute_variable(e, variable)) return value;
    if (!home) return std::nullopt;
    return *home + std::string(fallback);
  };
  auto answer = [&](std::optional<std::string> folder) -> Result<std::string> {
    if (!folder || folder->empty()) return fail(unavailable(name));
    auto normal = normalize(*folder);
    if (!normal) return fail(unavailable(name));
    return *normal;
  };
  auto app = [&](std::optional<std::string> folder) {
    if (!folder || e.identifier.empty()) return answer(std::nullopt);
    return answer(*folder + "/" + e.identifier);
  };
  auto user = [&](std::string_view xdg_name) -> Result<std::string> {
    if (!home) return answer(std::nullopt);
    auto config = base("XDG_CONFIG_HOME", "/.config");
    auto folder = user_dir(e, *home, *config, xdg_name);
    if (!folder && xdg_name == "DESKTOP") folder = *home + "/Desktop";
    auto resolved = answer(folder);
    if (resolved && !(e.is_directory && e.is_directory(*resolved))) return fail(unavailable(name));
    return resolved;
  };
  auto program_folder = [&]() -> std::optional<std::string> {
    if (!e.executable.starts_with('/')) return std::nullopt;
    auto folder = dirname(e.executable);
    if (!folder) return std::nullopt;
    return *folder;
  };

  if (name == "home") return answer(home);
  if (name == "desktop") return user("DESKTOP");
  if (name == "document") return user("DOCUMENTS");
  if (name == "download") return user("DOWNLOAD");
  if (name == "picture") return user("PICTURES");
  if (name == "audio") return user("MUSIC");
  if (name == "video") return user("VIDEOS");
  if (name == "template") return user("TEMPLATES");
  if (name == "public") return user("PUBLICSHARE");
  if (name == "config") return answer(base("XDG_CONFIG_HOME", "/.config"));
  if (name == "data" || name == "localData") return answer(base("XDG_DATA_HOME", "/.local/share"));
  if (name == "cache") return answer(base("XDG_CACHE_HOME", "/.cache"));
  if (name == "runtime") return answer(absolute_variable(e, "XDG_RUNTIME_DIR"));
  if (name == "temp") return answer(absolute_variable(e, "TMPDIR").value_or("/tmp"));
  if (name == "appConfig") return app(base("XDG_CONFIG_HOME", "/.config"));
  if (name == "appData" || name == "appLocalData") return app(base("XDG_DATA_HOME", "/.local/share"));
  if (name == "appCache") return app(base("XDG_CACHE_HOME", "/.cache"));
  if (name == "appLog") return app(base("XDG_STATE_HOME", "/.local/state"));
  if (name == "executable" || name == "resource") return answer(program_folder());
  return fail("unknown folder name `" + std::string(name) + "`");
}

Result<std::string> resolve_path(std::string_view name, std::string_view path, const FolderEnvironment& e) {
  auto folder = resolve_directory(name, e);
  if (!folder) return folder;
  auto relative = normalize(path);
  if (!relative) return relative;
  if (is_absolute(path))
    return fail("path `" + std::string(path) + "` is absolute; expected a path inside the " + std::string(name) +
                " folder");
  if (*relative == ".." || relative->starts_with("../"))
    return fail("path `" + std::string(path) + "` leaves the " + std::string(name) + " folder");
  if (*relative == ".") return folder;
  return *folder == "/" ? "/" + *relative : *folder + "/" + *relative;
}

}  // namespace velumo::paths
