#include "services/paths/user_dirs.h"

namespace velumo::paths {
namespace {

// The text between the double quotes with the shell's escapes undone; nullopt for a quote,
// "$" or "`" left unescaped (the shell would end the value or expand it) or a backslash
// with nothing after it. Inside double quotes a backslash escapes only these four
// characters; before any other it is a backslash.
std::optional<std::string> unescape(std::string_view quoted) {
  std::string value;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '"' || c == '$' || c == '`') return std::nullopt;
    if (c == '\\') {
      if (i + 1 == quoted.size()) return std::nullopt;
      const char next = quoted[i + 1];
      if (next == '"' || next == '\\' || next == '$' || next == '`') {
        value += next;
        ++i;
        continue;
      }
    }
    value += c;
  }
  return value;
}

}  // namespace

std::optional<std::string> user_dirs_line(std::string_view line, std::string_view name, std::string_view home) {
  const std::string key = "XDG_" + std::string(name) + "_DIR=\"";
  if (!line.starts_with(key) || line.size() < key.size() + 1 || line.back() != '"') return std::nullopt;
  std::string_view quoted = line.substr(key.size(), line.size() - key.size() - 1);
  std::string prefix;
  // "$HOME" is the one expansion the format has, and only at the start.
  if (quoted.starts_with("$HOME") && (quoted.size() == 5 || quoted[5] == '/')) {
    prefix = home;
    quoted.remove_prefix(5);
  } else if (!quoted.starts_with('/')) {
    return std::nullopt;
  }
  auto rest = unescape(quoted);
  if (!rest) return std::nullopt;
  return prefix + *rest;
}

std::optional<std::string> user_dirs_folder(std::string_view text, std::string_view name, std::string_view home) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (auto folder = user_dirs_line(text.substr(0, end), name, home)) found = std::move(folder);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return found;
}

}  // namespace velumo::paths
