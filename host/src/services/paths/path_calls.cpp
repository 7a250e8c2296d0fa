/*
 * Turns bridge calls into path operations: each handler reads its arguments, runs one operation
 * from posix_path.h or folders.h and converts the outcome to JSON. The first failure ends the
 * call, and its error is passed on unchanged. Handlers keep no state between calls; the two folder
 * handlers get the environment snapshot from their caller.
 */
#include "services/paths/path_calls.h"

#include <algorithm>
#include <vector>

#include "bridge/args.h"
#include "core/json_type.h"
#include "services/paths/posix_path.h"

namespace velumo::paths {
namespace {

using bridge::InvokeRequest;

// Needed because an error cannot cross from Result<T> to Result<json> by itself: it is rewrapped,
// while a value becomes the matching JSON type.
template <class T>
Result<nlohmann::json> to_json(Result<T> value) {
  if (!value) return std::unexpected(value.error());
  return nlohmann::json(*value);
}

// One path argument through a string operation.
template <class F>
Result<nlohmann::json> on_path(const InvokeRequest& call, F operation) {
  auto path = bridge::required_string(call, "path");
  if (!path) return std::unexpected(path.error());
  return to_json(operation(*path));
}

// Checks against the offered names rather than the whole folder table, so "font" is refused here
// although resolve_directory would accept it.
Result<std::string> folder_name(const InvokeRequest& call) {
  auto name = bridge::required_string(call, "directory");
  if (!name) return name;
  const auto names = directory_names();
  if (std::find(names.begin(), names.end(), *name) != names.end()) return name;
  std::string expected;
  // The separator depends on whether the text is still empty: "home" gives `home`, then "desktop"
  // makes it `home`, `desktop`.
  for (const auto& known : names) expected += (expected.empty() ? "`" : ", `") + std::string(known) + "`";
  return fail(bridge::invalid_args("directory", call.operation,
                                   "unknown variant `" + *name + "`, expected one of " + expected));
}

}  // namespace

Result<nlohmann::json> join_path_call(const InvokeRequest& call) {
  auto value = bridge::arg_value(call, "paths");
  if (!value) return std::unexpected(value.error());
  // Two levels: the check above catches a failed read, this one an absent argument. Both must pass
  // before the double dereference below.
  if (!*value) return fail("command " + call.operation + " missing required key paths");
  const auto& list = **value;
  if (!list.is_array()) return fail(bridge::invalid_args("paths", call.operation, invalid_type(list, "a sequence")));
  std::vector<std::string> parts;
  parts.reserve(list.size());
  // One element that is not a string fails the whole call; an empty array reaches join as an empty
  // list.
  for (const auto& part : list) {
    if (!part.is_string()) return fail(bridge::invalid_args("paths", call.operation, invalid_type(part, "a string")));
    parts.push_back(part.get<std::string>());
  }
  return to_json(join(parts));
}

Result<nlohmann::json> normalize_path_call(const InvokeRequest& call) {
  return on_path(call, [](const std::string& p) { return normalize(p); });
}

Result<nlohmann::json> basename_call(const InvokeRequest& call) {
  // Read before the path, so a bad `ext` is reported first when both are wrong. An absent one
  // becomes an empty suffix.
  auto ext = bridge::optional_string(call, "ext");
  if (!ext) return std::unexpected(ext.error());
  return on_path(call, [&](const std::string& p) { return basename(p, ext->value_or("")); });
}

Result<nlohmann::json> dirname_call(const InvokeRequest& call) {
  return on_path(call, [](const std::string& p) { return dirname(p); });
}

Result<nlohmann::json> extname_call(const InvokeRequest& call) {
  return on_path(call, [](const std::string& p) { return extname(p); });
}

Result<nlohmann::json> is_absolute_call(const InvokeRequest& call) {
  // is_absolute cannot fail, so its bool is wrapped to fit to_json.
  return on_path(call, [](const std::string& p) { return Result<bool>(is_absolute(p)); });
}

Result<nlohmann::json> resolve_directory_call(const InvokeRequest& call,
                                              const platform::FolderEnvironment& environment) {
  auto name = folder_name(call);
  if (!name) return std::unexpected(name.error());
  return to_json(resolve_directory(*name, environment));
}

Result<nlohmann::json> resolve_path_call(const InvokeRequest& call,
                                         const platform::FolderEnvironment& environment) {
  // The folder name is checked first, so its error wins over one about `path`.
  auto name = folder_name(call);
  if (!name) return std::unexpected(name.error());
  auto path = bridge::required_string(call, "path");
  if (!path) return std::unexpected(path.error());
  return to_json(resolve_path(*name, *path, environment));
}

}  // namespace velumo::paths
