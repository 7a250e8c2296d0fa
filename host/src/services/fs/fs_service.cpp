/*
 * Answers the page's file calls. For a call that names a path in its arguments, scoped_path
 * applies the base folder and the scope test; the handler then works on the resolved form and puts
 * the shown form in its error texts. writeBinaryFile takes its own route through
 * write_binary_file, and its whole-file writes are recorded as the last saved file. Two pairs of
 * calls share a handle in the page's resource table: openFile then writeFile, and
 * readTextFileLines then readTextFileLinesNext. The second call of a pair carries no path, so the
 * scope test happens when the handle is made.
 */
#include "services/fs/fs_service.h"

#include <charconv>
#include <mutex>

#include "bridge/args.h"
#include "bridge/operation_table.h"
#include "bridge/resource_table.h"
#include "services/fs/line_reader.h"
#include "services/fs/scoped_open.h"
#include "services/fs/write_file.h"

namespace velumo::fs {
namespace {

using nlohmann::json;

// A file opened for writing by openFile; closed when its handle is closed.
struct OpenFile {
  // Held across a write, so two writeFile calls for one handle cannot mix on different workers.
  std::mutex lock;
  std::unique_ptr<platform::FileHandle> file;
  // The shown form, kept for error texts: writeFile gets a handle and no path.
  std::string path;
};

// The reader of readTextFileLines, under its handle.
struct OpenLines {
  // Held while a line is read, since calls for one handle may overlap on the workers and
  // LineReader keeps its position in plain fields.
  std::mutex lock;
  LineReader reader;
  std::string path;
};

// Gives, for example, "failed to open file at path: a.txt with error: No such file or directory".
// Pass the shown path, not the resolved one.
std::string failed(const char* what, const std::string& path, const std::error_code& error) {
  return std::string("failed to ") + what + " at path: " + path + " with error: " + system_error_text(error);
}

// Reads the "options" record's field; a missing record or field is nullopt.
Result<const json*> option(const bridge::InvokeRequest& call, const char* name) {
  // A null pointer means "not given" here, which is different from a failed result: a record of
  // the wrong type fails, a missing one does not.
  VELUMO_TRY(options, bridge::arg_value(call, "options"));
  if (!options) return nullptr;
  if (!options->is_object())
    return fail(bridge::invalid_args("options", call.operation, invalid_type(*options, "a map")));
  // Looked up in call.args itself because the answer is a pointer into it; it is good only while
  // the call's arguments stay alive and unchanged.
  auto it = call.args.at("options").find(name);
  if (it == call.args.at("options").end() || it->is_null()) return nullptr;
  return &*it;
}

// Keeps "not given" apart from false, so the caller chooses the default with value_or. A value of
// another type, such as "true" in quotes, is an error and not a default.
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
  // The sign is tested before the unsigned read, and the bound before the cast to 32 bits. So 438
  // (octal 0666) passes, while -1, 4294967296 and the float 438.0 are refused.
  if ((v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) &&
      v.get<std::uint64_t>() <= 0xFFFFFFFFu)
    return std::optional<std::uint32_t>{static_cast<std::uint32_t>(v.get<std::uint64_t>())};
  return fail(bridge::invalid_args("options", call.operation, invalid_type(v, "u32")));
}

// A path the scope allowed: as the page named it (for the texts) and in the resolved form
// that was tested, which is what the operation opens (scoped_open.h).
struct ScopedPath {
  // Includes the base folder when one was given, so an error text may show a longer path than the
  // page sent.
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
    // A code that is not an integer leaves `dir` empty and so fails with the same text as an
    // unknown number. Code 6 gives Document.
    if (code.is_number_integer() || code.is_number_unsigned()) dir = base_dir_from_code(code.get<std::int64_t>());
    if (!dir)
      return fail(bridge::invalid_args("options", call.operation, "unknown base folder " + code.dump()));
    VELUMO_TRY(folder, resolve_base_dir(*dir, folders));
    path = join_base(folder, path);
  }
  if (path.find('\0') != std::string::npos) return fail("forbidden path: " + path);
  // Must come after join_base: the scope has to see the full path, not the relative part the page
  // sent.
  VELUMO_TRY(resolved, allowed_path(scope, path));
  return ScopedPath{std::move(path), std::move(resolved)};
}

// Collects the file in memory in pieces of up to 64 KiB. A short read does not end the loop; a
// read of 0 bytes does, so an empty file gives an empty string.
Result<std::string> read_whole(platform::FileSystem& files, const ScopedPath& path) {
  auto file = files.open(path.resolved, platform::OpenMode::reading());
  if (!file) return fail(failed("open file", path.shown, file.error()));
  std::string data;
  std::uint8_t buffer[1 << 16];
  for (;;) {
    auto n = (*file)->read(buffer);
    if (!n) return fail(failed("read file", path.shown, n.error()));
    if (*n == 0) break;
    data.append(reinterpret_cast<const char*>(buffer), *n);
  }
  return data;
}

// Whether `resolved` names something, without following a link: a link left in the
// resolved form dangles (or was swapped in), so it counts as nothing.
bool exists_resolved(platform::FileSystem& files, const std::string& resolved) {
  auto kind = files.entry_kind(resolved);
  // A fault from entry_kind also gives false, so the page cannot tell "missing" from "could not be
  // looked at".
  return kind && *kind != platform::EntryKind::Link;
}

using bridge::Answer;
using bridge::InvokeRequest;
using State = FsService::State;

// Lets the handlers pass their state whole; the work is in the overload above.
Result<ScopedPath> scoped_path(const InvokeRequest& call, const State& state) {
  return scoped_path(call, *state.scope, state.folders);
}

platform::FileSystem& files_of(const State& state) { return *state.files; }

// Has the form of failed(), but is built by hand: the read itself succeeded, so there is no error
// code to take a text from.
std::string not_utf8(const std::string& path) {
  return "failed to read file as text at path: " + path + " with error: stream did not contain valid UTF-8";
}

// A whole file written is what the page saved last (services/fs/saved_file.h).
Answer write_binary_file_call(State& state, InvokeRequest& call) {
  VELUMO_TRY(written, write_binary_file(call, *state.scope, state.folders, files_of(state)));
  // Reached only after a successful write. An append or a failure leaves the earlier saved path in
  // place.
  if (written.whole) state.saved->record(std::move(written.resolved));
  return nullptr;
}

// A path outside the scope is an error and not false, because scoped_path fails before the
// look-up.
Answer exists(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  return json(exists_resolved(files_of(state), path.resolved));
}

Answer make_dir(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  VELUMO_TRY(recursive, bool_option(call, "recursive"));
  VELUMO_TRY(mode, mode_option(call));
  // Folders fall back to 0777 where files use 0666, as a folder needs its execute bits to be
  // entered. A mode of 1023 (octal 1777) is cut to 0777.
  const std::uint32_t bits = permission_bits(mode, 0777);
  if (recursive.value_or(false)) {
    // Folders above the last one may be created too, and scoped_path tested just the last, so
    // make_folders gets the scope to test them.
    VELUMO_TRY_VOID(make_folders(files_of(state), *state.scope, path.resolved, bits, path.shown));
    return nullptr;
  }
  // Creates the one folder whose resolved path was already tested, so no further scope test is
  // needed.
  if (auto made = files_of(state).make_folder(path.resolved, bits); !made)
    return fail(failed("create directory", path.shown, made.error()));
  return nullptr;
}

Answer read_dir(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  auto listing = files_of(state).list_folder(path.resolved);
  if (!listing) return fail(failed("read directory", path.shown, listing.error()));
  // Directory and file as the entry's target is; link as the entry itself.
  json entries = json::array();
  // Moves the names out of the listing, which is not used afterwards. An empty folder answers an
  // empty array.
  for (auto& entry : *listing)
    entries.push_back({{"name", std::move(entry.name)},
                       {"isDirectory", entry.is_folder},
                       {"isFile", entry.is_file},
                       {"isSymlink", entry.is_link}});
  return entries;
}

Answer read_file(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  VELUMO_TRY(data, read_whole(files_of(state), path));
  json bytes = json::array();
  // Goes through unsigned char so that byte 0xFF becomes 255 and not -1 where char is signed. A
  // file holding "Hi" answers [72,105].
  for (unsigned char c : data) bytes.push_back(c);
  return bytes;
}

Answer read_text_file(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  VELUMO_TRY(data, read_whole(files_of(state), path));
  // Tested before the text goes into JSON, since nlohmann's dump() throws by default on a string
  // that is not UTF-8.
  if (!is_valid_utf8(data)) return fail(not_utf8(path.shown));
  return json(std::move(data));
}

// Opens the file and reads nothing yet: an open error shows here, a read error at a later
// readTextFileLinesNext.
Answer read_text_file_lines(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  auto file = files_of(state).open(path.resolved, platform::OpenMode::reading());
  if (!file) return fail(failed("open file", path.shown, file.error()));
  auto lines = std::make_shared<OpenLines>();
  lines->reader = LineReader(std::move(*file));
  lines->path = path.shown;
  if (!call.resources) return fail("no resource table for this page");
  return json(call.resources->add(lines));
}

Answer read_text_file_lines_next(State&, InvokeRequest& call) {
  VELUMO_TRY(rid, bridge::required_u32(call, "rid"));
  if (!call.resources) return fail(bridge::ResourceTable::invalid_text(rid));
  VELUMO_TRY(lines, call.resources->get<OpenLines>(rid));
  std::lock_guard guard(lines->lock);
  auto next = lines->reader.next();
  if (!next) return fail(failed("read file", lines->path, next.error()));
  // The end of the file answers null.
  if (!*next) return nullptr;
  std::string line = std::move(**next);
  // Turns a "\r\n" ending into none: the reader cuts at "\n" and leaves "a\r", which becomes "a".
  // One "\r" goes at most, and a last line without "\n" loses its own too.
  if (line.ends_with('\r')) line.pop_back();
  // The reader has already moved past this line, so after this error the next call goes on with
  // the following one.
  if (!is_valid_utf8(line)) return fail(not_utf8(lines->path));
  return json(std::move(line));
}

Answer open_file(State& state, InvokeRequest& call) {
  VELUMO_TRY(path, scoped_path(call, state));
  VELUMO_TRY(append, bool_option(call, "append"));
  VELUMO_TRY(create, bool_option(call, "create"));
  VELUMO_TRY(create_new, bool_option(call, "createNew"));
  VELUMO_TRY(truncate, bool_option(call, "truncate"));
  VELUMO_TRY(mode, mode_option(call));
  platform::OpenMode how;
  // Without options the file is neither asked to be created nor emptied, unlike writeBinaryFile,
  // whose defaults do both.
  how.write = true;
  how.append = append.value_or(false);
  how.truncate = truncate.value_or(false);
  // "createNew" wins over "create" when both are true. With neither, the port's own default for
  // `create` stays.
  if (create_new.value_or(false)) how.create = platform::OpenMode::Create::New;
  else if (create.value_or(false)) how.create = platform::OpenMode::Create::IfMissing;
  how.permissions = permission_bits(mode, 0666);
  auto opened = files_of(state).open(path.resolved, how);
  if (!opened) return fail(failed("open file", path.shown, opened.error()));
  auto file = std::make_shared<OpenFile>();
  file->path = path.shown;
  file->file = std::move(*opened);
  if (!call.resources) return fail("no resource table for this page");
  return json(call.resources->add(file));
}

// The "rid" header of a raw-body writeFile: the decimal digits of a u32, with an optional
// "+" before them, and nothing else.
Result<std::uint32_t> rid_header(const InvokeRequest& call) {
  auto header = call.headers.find("rid");
  if (header == call.headers.end()) return fail("command writeFile missing required key rid");
  const std::string& text = header->second;
  // std::from_chars takes no leading "+", so one is stepped over by hand; "++7" still fails.
  const char* digits = text.data() + (text.starts_with('+') ? 1 : 0);
  std::uint32_t rid = 0;
  const auto [end, fault] = std::from_chars(digits, text.data() + text.size(), rid);
  // Both tests are needed: "12ab" parses as 12 without a fault but stops at "a". An empty text,
  // "-1" and 4294967296 are caught by the fault.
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
    // One bad element fails the whole call before the handle is looked up, so nothing is written.
    // Unlike body_bytes, 256 is an error here and does not wrap to 0.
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
  // A raw body decides the form: the JSON arguments are then not looked at, and the body is moved
  // out of the call.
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
  if (auto written = file->file->write(bytes); !written)
    return fail(failed("write bytes to file", file->path, written.error()));
  // The length of the data received, not a count reported by write().
  return json(bytes.size());
}

// Makes a table entry from a handler at compile time, so every handler listed below must have
// exactly this signature.
template <Answer (*F)(State&, InvokeRequest&)>
constexpr auto worker = bridge::on_worker<State, F>;

using bridge::Access;
// The names on the left are what the page calls; renaming a C++ function does not change them, as
// mkdir and make_dir show.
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

// State is filled by position, so the values must follow the order of its fields. The executor is
// held there by reference.
FsService::FsService(std::shared_ptr<bridge::FsScope> scope, platform::FolderEnvironment folders,
                     std::shared_ptr<platform::FileSystem> files, Executor& executor)
    : state_(std::make_shared<State>(State{std::move(scope), std::move(folders), std::move(files), executor,
                                           std::make_shared<SavedFile>()})) {}

// Hands over the shared pointer, not the service, which lets the handlers outlive it.
bridge::OperationRows FsService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::fs
