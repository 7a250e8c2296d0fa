#include "services/paths/folders.h"

#include <algorithm>
#include <array>
#include <optional>

#include "services/paths/posix_path.h"
#include "services/paths/user_dirs.h"

namespace velumo::paths {
namespace {

using platform::FolderEnvironment;

// Where a row's folder comes from.
enum class From {
  Variable,       // the variable `key` when absolute, else `fallback` (if any)
  UnderHome,      // the variable `key` when absolute, else ~ + `fallback`
  PerApp,         // like UnderHome, then /<identifier>
  UserDirs,       // user-dirs.dirs' XDG_<key>_DIR, else ~ + `fallback` (if any); must exist
  ProgramFolder,  // the folder of the running program
};

struct Row {
  std::string_view name;
  From from;
  std::string_view key = {};
  std::string_view fallback = {};
  std::string_view under = {};  // appended last
  // Offered by the path operations. Only font is not: it is one of the file operations'
  // base folders, and the path operations' list of names (which their error text quotes)
  // never held it.
  bool path_operations = true;
};

// One row per name; both operations read the same row, so they agree on every folder.
constexpr std::array kTable = {
    Row{"home", From::Variable, "HOME"},
    Row{"desktop", From::UserDirs, "DESKTOP", "/Desktop"},  // the one user folder with a default
    Row{"document", From::UserDirs, "DOCUMENTS"},
    Row{"download", From::UserDirs, "DOWNLOAD"},
    Row{"picture", From::UserDirs, "PICTURES"},
    Row{"audio", From::UserDirs, "MUSIC"},
    Row{"video", From::UserDirs, "VIDEOS"},
    Row{"template", From::UserDirs, "TEMPLATES"},
    Row{"public", From::UserDirs, "PUBLICSHARE"},
    Row{"config", From::UnderHome, "XDG_CONFIG_HOME", "/.config"},
    // Linux has one data folder: local and roaming data are the same place.
    Row{"data", From::UnderHome, "XDG_DATA_HOME", "/.local/share"},
    Row{"localData", From::UnderHome, "XDG_DATA_HOME", "/.local/share"},
    Row{"cache", From::UnderHome, "XDG_CACHE_HOME", "/.cache"},
    // No default: XDG leaves a missing runtime folder to the program, and guessing one
    // (/run/user/<uid>) could name a folder that is not the user's.
    Row{"runtime", From::Variable, "XDG_RUNTIME_DIR"},
    Row{"temp", From::Variable, "TMPDIR", "/tmp"},
    Row{"appConfig", From::PerApp, "XDG_CONFIG_HOME", "/.config"},
    Row{"appData", From::PerApp, "XDG_DATA_HOME", "/.local/share"},
    Row{"appLocalData", From::PerApp, "XDG_DATA_HOME", "/.local/share"},
    Row{"appCache", From::PerApp, "XDG_CACHE_HOME", "/.cache"},
    Row{"appLog", From::PerApp, "XDG_STATE_HOME", "/.local/state", "/logs"},
    Row{"executable", From::UnderHome, "XDG_BIN_HOME", "/.local/bin"},
    Row{"resource", From::ProgramFolder},
    Row{"font", From::UnderHome, "XDG_DATA_HOME", "/.local/share", "/fonts", /*path_operations=*/false},
};

constexpr std::size_t kOffered =
    std::count_if(kTable.begin(), kTable.end(), [](const Row& row) { return row.path_operations; });

constexpr auto kNames = [] {
  std::array<std::string_view, kOffered> names{};
  std::size_t n = 0;
  for (const auto& row : kTable)
    if (row.path_operations) names[n++] = row.name;
  return names;
}();

std::string unavailable(std::string_view name) {
  return "the " + std::string(name) + " folder is not available on this system";
}

std::optional<std::string> absolute_variable(const FolderEnvironment& e, std::string_view key) {
  auto it = e.variables.find(key);
  if (it == e.variables.end() || !it->second.starts_with('/')) return std::nullopt;
  return it->second;
}

std::optional<std::string> under_home(const FolderEnvironment& e, std::string_view key, std::string_view fallback) {
  if (auto value = absolute_variable(e, key)) return value;
  auto home = absolute_variable(e, "HOME");
  if (!home) return std::nullopt;
  return *home + std::string(fallback);
}

// A user folder: named in user-dirs.dirs (naming $HOME itself switches it off), else the
// row's fallback under ~; present on disk in either case.
std::optional<std::string> user_folder(const FolderEnvironment& e, const Row& row) {
  auto home = absolute_variable(e, "HOME");
  if (!home) return std::nullopt;
  auto normal_home = normalize(*home);
  if (!normal_home) return std::nullopt;
  std::optional<std::string> folder;
  const std::string file = *under_home(e, "XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs";
  if (auto text = e.read_file ? e.read_file(file) : std::nullopt)
    folder = user_dirs_folder(*text, row.key, *normal_home);
  if (!folder && !row.fallback.empty()) folder = *normal_home + std::string(row.fallback);
  if (!folder) return std::nullopt;
  auto normal = normalize(*folder);
  if (!normal || *normal == *normal_home || !(e.is_directory && e.is_directory(*normal))) return std::nullopt;
  return *normal;
}

std::optional<std::string> program_folder(const FolderEnvironment& e) {
  if (!e.executable.starts_with('/')) return std::nullopt;
  auto folder = dirname(e.executable);
  if (!folder) return std::nullopt;
  return *folder;
}

std::optional<std::string> locate(const Row& row, const FolderEnvironment& e) {
  switch (row.from) {
    case From::Variable:
      if (auto value = absolute_variable(e, row.key)) return value;
      if (row.fallback.empty()) return std::nullopt;
      return std::string(row.fallback);
    case From::UnderHome: return under_home(e, row.key, row.fallback);
    case From::PerApp: {
      auto base = under_home(e, row.key, row.fallback);
      if (!base || e.identifier.empty()) return std::nullopt;
      return *base + "/" + e.identifier;
    }
    case From::UserDirs: return user_folder(e, row);
    case From::ProgramFolder: return program_folder(e);
  }
  return std::nullopt;
}

}  // namespace

std::span<const std::string_view> directory_names() { return kNames; }

Result<std::string> resolve_directory(std::string_view name, const FolderEnvironment& e) {
  const auto row = std::find_if(kTable.begin(), kTable.end(), [&](const Row& r) { return r.name == name; });
  if (row == kTable.end()) return fail("unknown folder name `" + std::string(name) + "`");
  auto folder = locate(*row, e);
  if (!folder) return fail(unavailable(name));
  auto normal = normalize(*folder + std::string(row->under));
  if (!normal) return fail(unavailable(name));
  return *normal;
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
