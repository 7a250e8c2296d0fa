#include "services/fs/fs_service.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/args.h"
#include "bridge/operation_table.h"
#include "bridge/resource_table.h"
#include "services/fs/scoped_open.h"
#include "services/fs/write_file.h"

namespace velumo::fs {
namespace {

using nlohmann::json;

// A file opened for writing by openFile; closed when its handle is closed.
struct OpenFile {
  std::mutex lock;
  int fd = -1;
  std::string path;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// The line reader of readTextFileLines.
struct LineReader {
  std::mutex lock;
  std::FILE* file = nullptr;
  std::string path;
  ~LineReader() {
    if (file) std::fclose(file);
  }
};

std::string failed(const char* what, const std::string& path, int error) {
  return std::string("failed to ") + what + " at path: " + path + " with error: " + system_error_text(error);
}

// Reads the "options" record's field; a missing record or field is nullopt.
Result<const json*> option(const bridge::InvokeRequest& call, const char* name) {
  VELUMO_TRY(options, bridge::arg_value(call, "options"));
  if (!options) return nullptr;
  if (!options->is_object())
    return fail(bridge::invalid_args("options", call.operation, invalid_type(*options, "a map")));
  auto it = call.args.at("options").find(name);
  if (it == call.args.at("options").end() || it->is_null()) return nullptr;
  return &*it;
}

Result<std::optional<bool>> bool_option(const bridge::InvokeRequest& call, const char* name) {
  VELUMO_TRY(value, option(call, name));
  if (!value) return std::optional<bool>{};
  if (!value->is_boolean())
    return fail(bridge::invalid_args("options", call.operation, invalid_type(*value, "a boolean")));
  return std::optional<bool>{value->get<bool>()};
}

Result<std::optional<std::uint32_t>> mode_option(const bridge::InvokeRequest& call) {
  VELUMO_TRY(value, option(call, "mode"));
  if (!value) return std::optional<std::uint32_t>{};
  const json& v = *value;
  if ((v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) &&
      v.get<std::uint64_t>() <= 0xFFFFFFFFu)
    return std::optional<std::uint32_t>{static_cast<std::uint32_t>(v.get<std::uint64_t>())};
  return fail(bridge::invalid_args("options", call.operation, invalid_type(v, "u32")));
}

// A path the scope allowed: as the page named it (for the texts) and in the resolved form
// that was tested, which is what the operation opens (scoped_open.h).
struct ScopedPath {
  std::string shown;
  std::string resolved;
};

// The call's "path", resolved against "options.baseDir" and tested against the scope.
Result<ScopedPath> scoped_path(const bridge::InvokeRequest& call, const bridge::FsScope& scope,
                                const platform::FolderEnvironment& folders) {
  VELUMO_TRY(text, bridge::required_string(call, "path"));
  VELUMO_TRY(path, to_file_path(text));
  VELUMO_TRY(base, option(call, "baseDir"));
  if (base) {
    const json& code = *base;
    std::optional<BaseDir> dir;
    if (code.is_number_integer() || code.is_number_unsigned()) dir = base_dir_from_code(code.get<std::int64_t>());
    if (!dir)
      return fail(bridge::invalid_args("options", call.operation, "unknown base folder " + code.dump()));
    VELUMO_TRY(folder, resolve_base_dir(*dir, folders));
    path = join_base(folder, path);
  }
  if (path.find('\0') != std::string::npos) return fail("forbidden path: " + path);
  VELUMO_TRY(resolved, allowed_path(scope, path));
  return ScopedPath{std::move(path), std::move(resolved)};
}

Result<std::string> read_whole(const ScopedPath& path) {
  auto fd = open_resolved(path.resolved, O_RDONLY | O_NOCTTY);
  if (!fd) return fail(failed("open file", path.shown, fd.error()));
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(failed("read file", path.shown, errno));
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  return data;
}

// Whether `resolved` names something, without following a link: a link left in the
// resolved form dangles (or was swapped in), so it counts as nothing.
bool exists_resolved(const std::string& resolved) {
  auto parent = open_parent(resolved);
  if (!parent) return false;
  struct stat st {};
  return ::fstatat(parent->folder.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode);
}

using bridge::Answer;
using bridge::InvokeRequest;
using State = FsService::State;

Result<ScopedPath> scoped_path(const InvokeRequest& call, const State& state) {
  return scoped_path(call, *state.scope, state.folders);
}

std::string not_utf8(const std::string& path) {
  return "failed to read file as text at path: " + path + " with error: stream did not contain valid UTF-8";
}

// A whole file written is what the page saved last (services/fs/saved_file.h).
Answer write_binary_file_call(State& state, InvokeRequest& call) {
  VELUMO_TRY(written, write_binary_file(call, *state.scope, state.folders));
  if (written.whole) state.saved->record(std::move(written.resolved));
  return nullptr;
}

Answer exists(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  return json(exists_resolved(path.resolved));
}

Answer make_dir(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  VELUMO_TRY(recursive, bool_option(call, "recursive"));
  VELUMO_TRY(mode, mode_option(call));
  const mode_t bits = permission_bits(mode, 0777);
  if (recursive.value_or(false)) {
    VELUMO_TRY_VOID(make_folders(*state.scope, path.resolved, bits, path.shown));
    return nullptr;
  }
  auto parent = open_parent(path.resolved);
  if (!parent) return fail(failed("create directory", path.shown, parent.error()));
  if (::mkdirat(parent->folder.get(), parent->name.c_str(), bits) != 0)
    return fail(failed("create directory", path.shown, errno));
  return nullptr;
}

Answer read_dir(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  auto folder = open_resolved(path.resolved, O_RDONLY | O_DIRECTORY);
  if (!folder) return fail(failed("read directory", path.shown, folder.error()));
  DIR* listing = ::fdopendir(folder->get());
  if (!listing) return fail(failed("read directory", path.shown, errno));
  folder->release();  // now owned by the listing
  std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, &::closedir);
  json entries = json::array();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) {
      if (errno != 0) return fail(failed("read directory", path.shown, errno));
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    // Directory and file as the entry's target is; link as the entry itself.
    struct stat target {}, itself {};
    const bool resolves = ::fstatat(::dirfd(listing), entry->d_name, &target, 0) == 0;
    const bool seen = ::fstatat(::dirfd(listing), entry->d_name, &itself, AT_SYMLINK_NOFOLLOW) == 0;
    entries.push_back({{"name", std::string(name)},
                       {"isDirectory", resolves && S_ISDIR(target.st_mode)},
                       {"isFile", resolves && S_ISREG(target.st_mode)},
                       {"isSymlink", seen && S_ISLNK(itself.st_mode)}});
  }
  return entries;
}

Answer read_file(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  VELUMO_TRY(data, read_whole(path));
  json bytes = json::array();
  for (unsigned char c : data) bytes.push_back(c);
  return bytes;
}

Answer read_text_file(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  VELUMO_TRY(data, read_whole(path));
  if (!is_valid_utf8(data)) return fail(not_utf8(path.shown));
  return json(std::move(data));
}

Answer read_text_file_lines(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  auto fd = open_resolved(path.resolved, O_RDONLY | O_NOCTTY);
  if (!fd) return fail(failed("open file", path.shown, fd.error()));
  auto reader = std::make_shared<LineReader>();
  reader->path = path.shown;
  reader->file = ::fdopen(fd->get(), "rb");
  if (!reader->file) return fail(failed("open file", path.shown, errno));
  fd->release();  // now owned by the reader
  if (!call.resources) return fail("no resource table for this page");
  return json(call.resources->add(reader));
}

Answer read_text_file_lines_next(State&, InvokeRequest& call) {
  VELUMO_TRY(rid, bridge::required_u32(call, "rid"));
  if (!call.resources) return fail(bridge::ResourceTable::invalid_text(rid));
  VELUMO_TRY(reader, call.resources->get<LineReader>(rid));
  std::lock_guard guard(reader->lock);
  // The end of the file answers null.
  char* buffer = nullptr;
  std::size_t capacity = 0;
  const ssize_t length = ::getline(&buffer, &capacity, reader->file);
  std::unique_ptr<char, void (*)(void*)> owned(buffer, &std::free);
  if (length < 0) return nullptr;
  std::string line(buffer, static_cast<std::size_t>(length));
  if (line.ends_with('\n')) line.pop_back();
  if (line.ends_with('\r')) line.pop_back();
  if (!is_valid_utf8(line)) return fail(not_utf8(reader->path));
  return json(std::move(line));
}

Answer open_file(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  VELUMO_TRY(append, bool_option(call, "append"));
  VELUMO_TRY(create, bool_option(call, "create"));
  VELUMO_TRY(create_new, bool_option(call, "createNew"));
  VELUMO_TRY(truncate, bool_option(call, "truncate"));
  VELUMO_TRY(mode, mode_option(call));
  int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  if (append.value_or(false)) flags |= O_APPEND;
  if (truncate.value_or(false)) flags |= O_TRUNC;
  if (create_new.value_or(false)) flags |= O_CREAT | O_EXCL;
  else if (create.value_or(false)) flags |= O_CREAT;
  auto opened = open_resolved(path.resolved, flags, permission_bits(mode, 0666));
  if (!opened) return fail(failed("open file", path.shown, opened.error()));
  auto file = std::make_shared<OpenFile>();
  file->path = path.shown;
  file->fd = opened->release();
  if (!call.resources) return fail("no resource table for this page");
  return json(call.resources->add(file));
}

// The "rid" header of a raw-body writeFile: the decimal digits of a u32, with an optional
// "+" before them, and nothing else.
Result<std::uint32_t> rid_header(const InvokeRequest& call) {
  auto header = call.headers.find("rid");
  if (header == call.headers.end()) return fail("command writeFile missing required key rid");
  const std::string& text = header->second;
  const char* digits = text.data() + (text.starts_with('+') ? 1 : 0);
  std::uint32_t rid = 0;
  const auto [end, fault] = std::from_chars(digits, text.data() + text.size(), rid);
  if (fault != std::errc() || end != text.data() + text.size())
    return fail(bridge::invalid_args("rid", call.operation, "invalid value: " + text + ", expected u32"));
  return rid;
}

// The "data" argument of a JSON writeFile: an array of u8.
Result<std::vector<std::uint8_t>> data_argument(const InvokeRequest& call) {
  VELUMO_TRY(data, bridge::arg_value(call, "data"));
  if (!data) return fail("command writeFile missing required key data");
  if (!data->is_array())
    return fail(bridge::invalid_args("data", call.operation, invalid_type(*data, "a sequence")));
  std::vector<std::uint8_t> bytes;
  for (const json& b : *data) {
    if (!b.is_number_unsigned() && !(b.is_number_integer() && b.get<std::int64_t>() >= 0))
      return fail(bridge::invalid_args("data", call.operation, invalid_type(b, "u8")));
    if (b.get<std::uint64_t>() > 255)
      return fail(bridge::invalid_args("data", call.operation, "invalid value: integer `" + b.dump() + "`, expected u8"));
    bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return bytes;
}

// The data travels as the raw body with the handle in the "rid" header, or as JSON
// {"rid", "data": [bytes]}.
Answer write_file(State&, InvokeRequest& call) {
  std::uint32_t rid = 0;
  std::vector<std::uint8_t> bytes;
  if (call.raw_body) {
    VELUMO_TRY(header_rid, rid_header(call));
    rid = header_rid;
    bytes = std::move(*call.raw_body);
  } else {
    VELUMO_TRY(arg_rid, bridge::required_u32(call, "rid"));
    VELUMO_TRY(data, data_argument(call));
    rid = arg_rid;
    bytes = std::move(data);
  }
  if (!call.resources) return fail(bridge::ResourceTable::invalid_text(rid));
  VELUMO_TRY(file, call.resources->get<OpenFile>(rid));
  std::lock_guard guard(file->lock);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file->fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(failed("write bytes to file", file->path, errno));
    done += static_cast<std::size_t>(n);
  }
  return json(done);
}

template <Answer (*F)(State&, InvokeRequest&)>
constexpr auto worker = bridge::on_worker<State, F>;

using bridge::Access;
constexpr bridge::Operation<State> kOperations[] = {
    {"writeBinaryFile", Access::App, worker<write_binary_file_call>},
    {"exists", Access::App, worker<exists>},
    {"mkdir", Access::App, worker<make_dir>},
    {"readDir", Access::App, worker<read_dir>},
    {"readFile", Access::App, worker<read_file>},
    {"readTextFile", Access::App, worker<read_text_file>},
    {"readTextFileLines", Access::App, worker<read_text_file_lines>},
    {"readTextFileLinesNext", Access::App, worker<read_text_file_lines_next>},
    {"openFile", Access::App, worker<open_file>},
    {"writeFile", Access::App, worker<write_file>},
};

}  // namespace

FsService::FsService(std::shared_ptr<bridge::FsScope> scope, platform::FolderEnvironment folders, Executor& executor)
    : state_(std::make_shared<State>(State{std::move(scope), std::move(folders), executor,
                                           std::make_shared<SavedFile>()})) {}

bridge::OperationRows FsService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::fs
