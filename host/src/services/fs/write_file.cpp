/*
 * Carries out writeBinaryFile from the call's headers and body. write_binary_file gathers the
 * path, the options and the base folder, tests the scope, takes the bytes, and then opens, writes
 * and closes the file, stopping at the first failure. Bad options are not a failure: they fall
 * back to the defaults. The permission and error-text helpers also serve the other file
 * operations.
 */
#include "services/fs/write_file.h"

#include "services/fs/scoped_open.h"

namespace velumo::fs {
namespace {

using nlohmann::json;

}  // namespace

// All or nothing: values go into a second object, and a bad field returns the untouched defaults.
// So {"append":true,"mode":"x"} acts as if no options were sent.
WriteOptions read_write_options(const std::optional<std::string>& header) {
  WriteOptions defaults;
  if (!header) return defaults;
  for (char c : *header) {
    const auto u = static_cast<unsigned char>(c);
    if (!((u >= 32 && u <= 126) || c == '\t')) return defaults;
  }
  // With exceptions off, a text that does not parse gives a discarded value, which is not an
  // object.
  const json value = json::parse(*header, nullptr, false);
  if (!value.is_object()) return defaults;
  WriteOptions options;
  auto flag = [&value](const char* name, bool& target) {
    auto it = value.find(name);
    // A missing or null field counts as fine and keeps its default; false is returned for a wrong
    // type.
    if (it == value.end() || it->is_null()) return true;
    if (!it->is_boolean()) return false;
    target = it->get<bool>();
    return true;
  };
  if (!flag("append", options.append) || !flag("create", options.create) || !flag("createNew", options.create_new))
    return defaults;
  if (auto mode = value.find("mode"); mode != value.end() && !mode->is_null()) {
    if (!mode->is_number_integer() && !mode->is_number_unsigned()) return defaults;
    if (mode->is_number_integer() && mode->get<std::int64_t>() < 0) return defaults;
    if (mode->get<std::uint64_t>() > 0xFFFFFFFFu) return defaults;
    options.mode = static_cast<std::uint32_t>(mode->get<std::uint64_t>());
  }
  if (auto base = value.find("baseDir"); base != value.end() && !base->is_null()) {
    if (!base->is_number_integer() && !base->is_number_unsigned()) return defaults;
    options.base_dir = base_dir_from_code(base->get<std::int64_t>());
    if (!options.base_dir) return defaults;
  }
  return options;
}

Result<std::vector<std::uint8_t>> body_bytes(bridge::InvokeRequest& call) {
  // Moves the body out, so a second call for the same request would not find the bytes again.
  if (call.raw_body) return std::move(*call.raw_body);
  if (!call.args.is_array()) return fail("unexpected invoke body");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(call.args.size());
  for (const json& element : call.args) {
    // 300 gives 44, while -1, 1.5 and "a" add nothing, so the result can be shorter than the
    // array.
    if (element.is_number_unsigned()) bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>() % 256));
    else if (element.is_number_integer() && element.get<std::int64_t>() >= 0)
      bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>() % 256));
  }
  return bytes;
}

Result<std::string> path_from_header(const bridge::InvokeRequest& call) {
  auto header = call.headers.find("path");
  if (header == call.headers.end()) return fail("missing file path");
  std::string path = percent_decode(header->second);
  if (!is_valid_utf8(path)) return fail("path is not a valid UTF-8");
  return path;
}

platform::OpenMode open_mode(const WriteOptions& options) {
  platform::OpenMode mode;
  mode.write = true;
  // `create` is true by default, so `create_new` must be looked at first or it would have no
  // effect.
  if (options.create_new) mode.create = platform::OpenMode::Create::New;
  else if (options.create) mode.create = platform::OpenMode::Create::IfMissing;
  mode.append = options.append;
  mode.truncate = !options.append;
  mode.permissions = permission_bits(options.mode, 0666);
  return mode;
}

std::string system_error_text(const std::error_code& error) { return error.message(); }

std::uint32_t permission_bits(std::optional<std::uint32_t> mode, std::uint32_t fallback) {
  // For example octal 4755 becomes 0755. The fallback is masked as well.
  return mode.value_or(fallback) & 0777;
}

Result<WrittenFile> write_binary_file(bridge::InvokeRequest& call, const bridge::FsScope& scope,
                                     const platform::FolderEnvironment& folders, platform::FileSystem& files) {
  VELUMO_TRY(text, path_from_header(call));
  VELUMO_TRY(file_path, to_file_path(text));
  auto header = call.headers.find("options");
  const WriteOptions options =
      read_write_options(header == call.headers.end() ? std::nullopt : std::optional<std::string>(header->second));
  std::string path = std::move(file_path);
  if (options.base_dir) {
    VELUMO_TRY(base, resolve_base_dir(*options.base_dir, folders));
    path = join_base(base, path);
  }
  VELUMO_TRY(resolved, allowed_path(scope, path));
  // The body is checked before the file is opened, so a malformed call leaves an existing
  // file as it was.
  VELUMO_TRY(bytes, body_bytes(call));

  // A "%00" in the path header decodes to a NUL, which has to be caught before open().
  if (path.find('\0') != std::string::npos)
    return fail("failed to open file at path: " + path + " with error: file name contained an unexpected NUL byte");
  // The path the scope allowed, opened without following a link (scoped_open.h).
  auto file = files.open(resolved, open_mode(options));
  if (!file) return fail("failed to open file at path: " + path + " with error: " + system_error_text(file.error()));
  auto written = (*file)->write(bytes);
  // Some file systems (NFS among them) report a failed write only when the file is closed.
  if (written) written = (*file)->close();
  // Covers both the write and the close, so a WrittenFile is returned only after both succeeded.
  if (!written)
    return fail("failed to write bytes to file at path: " + path + " with error: " + system_error_text(written.error()));
  return WrittenFile{resolved, !options.append};
}

}  // namespace velumo::fs
