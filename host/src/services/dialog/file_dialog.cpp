/*
 * Turns the page's options record into the platform's file dialog request. Reading comes first and
 * checks types field by field, stopping at the first error; building the request afterwards cannot
 * reject anything. The default path is split into a start folder and a file name, partly by asking
 * the disk whether it is a directory, and the filters become file types and, when saving, a
 * default extension.
 */
#include "services/dialog/file_dialog.h"

#include <filesystem>
#include <system_error>

#include "bridge/args.h"

namespace velumo::dialog {
namespace {

using nlohmann::json;

std::string bad_options(const bridge::InvokeRequest& call, std::string_view why) {
  return bridge::invalid_args("options", call.operation, why);
}

// A field of the options record: absent and null both count as "not given".
const json* field(const json& record, std::string_view name) {
  auto it = record.find(name);
  if (it == record.end() || it->is_null()) return nullptr;
  return &*it;
}

// Three outcomes: an error for a wrong type, an empty optional when the field is not given, or the
// text. An empty string counts as given.
Result<std::optional<std::string>> text_field(const bridge::InvokeRequest& call, const json& record,
                                              std::string_view name) {
  const json* value = field(record, name);
  if (!value) return std::optional<std::string>{};
  if (!value->is_string()) return fail(bad_options(call, invalid_type(*value, "a string")));
  return std::optional<std::string>{value->get<std::string>()};
}

Result<std::optional<bool>> bool_field(const bridge::InvokeRequest& call, const json& record, std::string_view name) {
  const json* value = field(record, name);
  if (!value) return std::optional<bool>{};
  if (!value->is_boolean()) return fail(bad_options(call, invalid_type(*value, "a boolean")));
  return std::optional<bool>{value->get<bool>()};
}

Result<std::vector<Filter>> read_filters(const bridge::InvokeRequest& call, const json& record) {
  std::vector<Filter> filters;
  const json* list = field(record, "filters");
  if (!list) return filters;
  if (!list->is_array()) return fail(bad_options(call, invalid_type(*list, "a sequence")));
  for (const json& item : *list) {
    if (!item.is_object()) return fail(bad_options(call, invalid_type(item, "struct DialogFilter")));
    Filter filter;
    // Looked up directly and not through field(): inside a filter both fields are required, so a
    // null name is a type error and not an absent one.
    auto name = item.find("name");
    if (name == item.end()) return fail(bad_options(call, "missing field `name`"));
    if (!name->is_string()) return fail(bad_options(call, invalid_type(*name, "a string")));
    filter.name = name->get<std::string>();
    auto extensions = item.find("extensions");
    if (extensions == item.end()) return fail(bad_options(call, "missing field `extensions`"));
    if (!extensions->is_array()) return fail(bad_options(call, invalid_type(*extensions, "a sequence")));
    // An empty list passes, and file_types then gives that filter an empty pattern.
    for (const json& extension : *extensions) {
      if (!extension.is_string()) return fail(bad_options(call, invalid_type(extension, "a string")));
      filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

struct Components {
  bool absolute = false;
  std::vector<std::string> parts;
};

// Splits at both "/" and "\", dropping empty parts: "/home//u/./x.png" gives absolute with home,
// u, x.png. ".." is kept as a part, not resolved.
Components components_of(std::string_view path) {
  Components out;
  out.absolute = !path.empty() && (path.front() == '/' || path.front() == '\\');
  std::size_t start = 0;
  // Runs one step past the end so that the last part is closed as well.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    std::string_view part = path.substr(start, i - start);
    start = i + 1;
    if (part.empty()) continue;
    // "." is dropped except as the first component of a relative path.
    if (part == "." && (out.absolute || !out.parts.empty())) continue;
    out.parts.emplace_back(part);
  }
  return out;
}

// Joins the first `count` parts with "/". With a count of 0 it gives "/" for an absolute path and
// an empty string for a relative one.
std::string join(const Components& c, std::size_t count) {
  std::string out = c.absolute ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += c.parts[i];
  }
  return out;
}

}  // namespace

Result<FileDialogOptions> read_file_dialog_options(const bridge::InvokeRequest& call) {
  VELUMO_TRY(record, bridge::required_object(call, "options"));
  FileDialogOptions options;
  VELUMO_TRY(title, text_field(call, record, "title"));
  options.title = std::move(title);
  VELUMO_TRY(filters, read_filters(call, record));
  options.filters = std::move(filters);
  VELUMO_TRY(path, text_field(call, record, "defaultPath"));
  options.default_path = std::move(path);
  VELUMO_TRY(create, bool_field(call, record, "canCreateDirectories"));
  // Left unset when not given, unlike the two flags below, which fall back to false; the request
  // passes the unset state on.
  options.can_create_directories = create;
  VELUMO_TRY(multiple, bool_field(call, record, "multiple"));
  options.multiple = multiple.value_or(false);
  VELUMO_TRY(directory, bool_field(call, record, "directory"));
  options.directory = directory.value_or(false);
  return options;
}

// "/home/u/x.png" gives the folder "/home/u" and the name "x.png", unless it is an existing
// directory, which becomes the start folder whole. A trailing slash is lost in the split, so
// "/tmp/new/" with no such directory offers the name "new" in "/tmp".
DefaultPathSplit split_default_path(std::string_view path) {
  const Components c = components_of(path);
  const std::string whole = join(c, c.parts.size());
  std::error_code ec;
  // With the error code, a path that cannot be examined counts as no directory instead of
  // throwing. A relative path is looked up from the process's working directory.
  if (!whole.empty() && std::filesystem::is_directory(whole, ec)) return {whole, std::nullopt};
  // "." and ".." cannot serve as a file name, so the whole path becomes the folder even when it
  // does not exist.
  if (c.parts.empty() || c.parts.back() == "." || c.parts.back() == "..") {
    if (whole.empty()) return {};
    return {whole, std::nullopt};
  }
  DefaultPathSplit split;
  split.file_name = c.parts.back();
  // A bare "x.png" sets no start folder; "/x.png" sets "/".
  if (c.absolute || c.parts.size() > 1) split.start_folder = join(c, c.parts.size() - 1);
  return split;
}

// One type per filter, in the page's order: extensions png and jpg become "*.png;*.jpg".
std::vector<platform::FileType> file_types(const std::vector<Filter>& filters) {
  if (filters.empty()) return {{"All Files", "*.*"}};
  std::vector<platform::FileType> types;
  types.reserve(filters.size());
  for (const Filter& filter : filters) {
    std::string pattern;
    for (const std::string& extension : filter.extensions) {
      if (!pattern.empty()) pattern += ';';
      pattern += "*." + extension;
    }
    types.push_back({filter.name, std::move(pattern)});
  }
  return types;
}

std::optional<std::string> default_extension(const std::vector<Filter>& filters) {
  // Only the first filter counts: if its list is empty there is no default, even when a later
  // filter has extensions.
  if (filters.empty() || filters.front().extensions.empty()) return std::nullopt;
  return filters.front().extensions.front();
}

platform::FileDialogRequest file_dialog_request(const FileDialogOptions& options,
                                                platform::FileDialogRequest::Mode mode) {
  platform::FileDialogRequest request;
  request.mode = mode;
  request.title = options.title;
  if (options.default_path) {
    DefaultPathSplit split = split_default_path(*options.default_path);
    request.start_folder = std::move(split.start_folder);
    request.file_name = std::move(split.file_name);
  }
  request.file_types = file_types(options.filters);
  // Set only when saving, since opening picks files that already have their names.
  if (mode == platform::FileDialogRequest::Mode::Save) request.default_extension = default_extension(options.filters);
  request.can_create_directories = options.can_create_directories;
  request.multiple = options.multiple;
  request.directory = options.directory;
  return request;
}

}  // namespace velumo::dialog
