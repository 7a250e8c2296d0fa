#include "services/fs/fs_service.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/args.h"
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
  auto options = bridge::arg_value(call, "options");
  if (!options) return std::unexpected(options.error());
  if (!*options) return nullptr;
  if (!(*options)->is_object())
    return fail(bridge::invalid_args("options", call.operation, bridge::type_mismatch(**options, "a map")));
  auto it = call.args.at("options").find(name);
  if (it == call.args.at("options").end() || it->is_null()) return nullptr;
  return &*it;
}

Result<std::optional<bool>> bool_option(const bridge::InvokeRequest& call, const char* name) {
  auto value = option(call, name);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<bool>{};
  if (!(*value)->is_boolean())
    return fail(bridge::invalid_args("options", call.operation, bridge::type_mismatch(**value, "a boolean")));
  return std::optional<bool>{(*value)->get<bool>()};
}

Result<std::optional<std::uint32_t>> mode_option(const bridge::InvokeRequest& call) {
  auto value = option(call, "mode");
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<std::uint32_t>{};
  const json& v = **value;
  if ((v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) &&
      v.get<std::uint64_t>() <= 0xFFFFFFFFu)
    return std::optional<std::uint32_t>{static_cast<std::uint32_t>(v.get<std::uint64_t>())};
  return fail(bridge::invalid_args("options", call.operation, bridge::type_mismatch(v, "u32")));
}

// A path the scope allowed: as the page named it (for the texts) and in the resolved form
// that was tested, which is what the operation opens (scoped_open.h).
struct ScopedPath {
  std::string shown;
  std::string resolved;
};

// The call's "path", resolved against "options.baseDir" and tested against the scope.
Result<ScopedPath> scoped_path(const bridge::InvokeRequest& call, const bridge::FsScope& scope,
                                const FolderEnvironment& folders) {
  auto text = bridge::required_string(call, "path");
  if (!text) return std::unexpected(text.error());
  auto path = to_file_path(*text);
  if (!path) return std::unexpected(path.error());
  auto base = option(call, "baseDir");
  if (!base) return std::unexpected(base.error());
  if (*base) {
    const json& code = **base;
    std::optional<BaseDir> dir;
    if (code.is_number_integer() || code.is_number_unsigned()) dir = base_dir_from_code(code.get<std::int64_t>());
    if (!dir)
      return fail(bridge::invalid_args("options", call.operation, "unknown base folder " + code.dump()));
    auto folder = resolve_base_dir(*dir, folders);
    if (!folder) return std::unexpected(folder.error());
    *path = join_base(*folder, *path);
  }
  if (path->find('\0') != std::string::npos) return fail("forbidden path: " + *path);
  auto resolved = allowed_path(scope, *path);
  if (!resolved) return std::unexpected(resolved.error());
  return ScopedPath{std::move(*path), std::move(*resolved)};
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

using Work = std::function<Result<json>(bridge::InvokeRequest&)>;

}  // namespace

FsService::FsService(std::shared_ptr<bridge::FsScope> scope, FolderEnvironment folders, Executor& executor)
    : shared_(std::make_shared<Shared>(Shared{std::move(scope), std::move(folders)})), executor_(executor) {}

std::vector<std::pair<std::string, bridge::Handler>> FsService::handlers() {
  auto shared = shared_;
  Executor* executor = &executor_;
  // Runs `work` on a worker and answers with its value or its error text.
  auto on_worker = [executor](Work work) -> bridge::Handler {
    return [executor, work = std::move(work)](bridge::InvokeRequest request, bridge::Responder responder) {
      executor->spawn([work, request = std::move(request), responder]() mutable {
        try {
          auto result = work(request);
          if (result) responder.resolve(*result);
          else responder.reject(result.error().message);
        } catch (const std::exception& e) {
          responder.reject(e.what());
        } catch (...) {
          responder.reject("unexpected failure in the file-system service");
        }
      });
    };
  };

  std::vector<std::pair<std::string, bridge::Handler>> out;
  out.emplace_back("writeBinaryFile", on_worker([shared](bridge::InvokeRequest& call) -> Result<json> {
                     auto written = write_binary_file(call, *shared->scope, shared->folders);
                     if (!written) return std::unexpected(written.error());
                     return json(nullptr);
                   }));
  out.emplace_back("exists", on_worker([shared](bridge::InvokeRequest& call) -> Result<json> {
                     auto path = scoped_path(call, *shared->scope, shared->folders);
                     if (!path) return std::unexpected(path.error());
                     return json(exists_resolved(path->resolved));
                   }));
  out.emplace_back("mkdir", on_worker([shared](bridge::InvokeRequest& call) -> Result<json> {
                     auto path = scoped_path(call, *shared->scope, shared->folders);
                     if (!path) return std::unexpected(path.error());
                     auto recursive = bool_option(call, "recursive");
                     if (!recursive) return std::unexpected(recursive.error());
                     auto mode = mode_option(call);
                     if (!mode) return std::unexpected(mode.error());
                     const mode_t bits = permission_bits(*mode, 0777);
                     if (recursive->value_or(false)) {
                       auto made = make_folders(*shared->scope, path->resolved, bits, path->shown);
                       if (!made) return std::unexpected(made.error());
                       return json(nullptr);
                     }
                     auto parent = open_parent(path->resolved);
                     if (!parent) return fail(failed("create directory", path->shown, parent.error()));
                     if (::mkdirat(parent->folder.get(), parent->name.c_str(), bits) != 0)
                       return fail(failed("create directory", path->shown, errno));
                     return json(nullptr);
                   }));
  out.emplace_back("readDir", on_worker([shared](bridge::InvokeRequest& call) -> Result<json> {
                     auto path = scoped_path(call, *shared->scope, shared->folders);
                     if (!path) return std::unexpected(path.error());
                     auto folder = open_resolved(path->resolved, O_RDONLY | O_DIRECTORY);
                     if (!folder) return fail(failed("read directory", path->shown, folder.error()));
                     DIR* listing = ::fdopendir(folder->get());
                     if (!listing) return fail(failed("read directory", path->shown, errno));
                     folder->release();  // now owned by the listing
                     std::unique_ptr<DIR, int (*)(DIR*)> closer(listing, &::closedir);
                     json entries = json::array();
                     for (;;) {
                       errno = 0;
                       const dirent* entry = ::readdir(listing);
                       if (!entry) {
                         if (errno != 0) return fail(failed("read directory", path->shown, errno));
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
                   }));
  out.emplace_back("readFile", on_worker([shared](bridge::InvokeRequest& call) -> Result<json> {
                     auto path = scoped_path(call, *shared->scope, shared->folders);
                     if (!path) return std::unexpected(path.error());
                     auto data = read_whole(*path);
                     if (!data) return std::unexpected(data.error());
                     json bytes = json::array();
                     for (unsigned char c : *data) bytes.push_back(c);
                     return bytes;
                   }));
  out.emplace_back("readTextFile", on_worker([shared](bridge::InvokeRequest& call) -> Result<json> {
                     auto path = scoped_path(call, *shared->scope, shared->folders);
                     if (!path) return std::unexpected(path.error());
                     auto data = read_whole(*path);
                     if (!data) return std::unexpected(data.error());
                     if (!is_valid_utf8(*data))
                       return fail("failed to read file as text at path: " + path->shown +
                                   " with error: stream did not contain valid UTF-8");
                     return json(std::move(*data));
                   }));
  out.emplace_back("readTextFileLines", on_worker([shared](bridge::InvokeRequest& call) -> Result<json> {
                     auto path = scoped_path(call, *shared->scope, shared->folders);
                     if (!path) return std::unexpected(path.error());
                     auto fd = open_resolved(path->resolved, O_RDONLY | O_NOCTTY);
                     if (!fd) return fail(failed("open file", path->shown, fd.error()));
                     auto reader = std::make_shared<LineReader>();
                     reader->path = path->shown;
                     reader->file = ::fdopen(fd->get(), "rb");
                     if (!reader->file) return fail(failed("open file", path->shown, errno));
                     fd->release();  // now owned by the reader
                     if (!call.resources) return fail("no resource table for this page");
                     return json(call.resources->add(reader));
                   }));
  out.emplace_back("readTextFileLinesNext", on_worker([](bridge::InvokeRequest& call) -> Result<json> {
                     auto rid = bridge::required_u32(call, "rid");
                     if (!rid) return std::unexpected(rid.error());
                     if (!call.resources) return fail(bridge::ResourceTable::invalid_text(*rid));
                     auto reader = call.resources->get<LineReader>(*rid);
                     if (!reader) return std::unexpected(reader.error());
                     std::lock_guard guard((*reader)->lock);
                     // The end of the file answers null.
                     char* buffer = nullptr;
                     std::size_t capacity = 0;
                     const ssize_t length = ::getline(&buffer, &capacity, (*reader)->file);
                     std::unique_ptr<char, void (*)(void*)> owned(buffer, &std::free);
                     if (length < 0) return json(nullptr);
                     std::string line(buffer, static_cast<std::size_t>(length));
                     if (line.ends_with('\n')) line.pop_back();
                     if (line.ends_with('\r')) line.pop_back();
                     if (!is_valid_utf8(line))
                       return fail("failed to read file as text at path: " + (*reader)->path +
                                   " with error: stream did not contain valid UTF-8");
                     return json(std::move(line));
                   }));
  out.emplace_back("openFile", on_worker([shared](bridge::InvokeRequest& call) -> Result<json> {
                     auto path = scoped_path(call, *shared->scope, shared->folders);
                     if (!path) return std::unexpected(path.error());
                     WriteOptions options;
                     options.create = false;
                     auto append = bool_option(call, "append");
                     auto create = bool_option(call, "create");
                     auto create_new = bool_option(call, "createNew");
                     auto truncate = bool_option(call, "truncate");
                     auto mode = mode_option(call);
                     for (auto* r : {&append, &create, &create_new, &truncate})
                       if (!*r) return std::unexpected(r->error());
                     if (!mode) return std::unexpected(mode.error());
                     int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
                     if (append->value_or(false)) flags |= O_APPEND;
                     if (truncate->value_or(false)) flags |= O_TRUNC;
                     if (create_new->value_or(false)) flags |= O_CREAT | O_EXCL;
                     else if (create->value_or(false)) flags |= O_CREAT;
                     auto opened = open_resolved(path->resolved, flags, permission_bits(*mode, 0666));
                     if (!opened) return fail(failed("open file", path->shown, opened.error()));
                     auto file = std::make_shared<OpenFile>();
                     file->path = path->shown;
                     file->fd = opened->release();
                     if (!call.resources) return fail("no resource table for this page");
                     return json(call.resources->add(file));
                   }));
  out.emplace_back("writeFile", on_worker([](bridge::InvokeRequest& call) -> Result<json> {
                     // The data travels as the raw body with the handle in the "rid" header,
                     // or as JSON {"rid", "data": [bytes]}.
                     std::uint32_t rid = 0;
                     std::vector<std::uint8_t> bytes;
                     if (call.raw_body) {
                       auto header = call.headers.find("rid");
                       if (header == call.headers.end()) return fail("command writeFile missing required key rid");
                       try {
                         std::size_t used = 0;
                         const unsigned long value = std::stoul(header->second, &used);
                         if (used != header->second.size() || value > 0xFFFFFFFFul) throw std::out_of_range("rid");
                         rid = static_cast<std::uint32_t>(value);
                       } catch (const std::exception&) {
                         return fail(bridge::invalid_args("rid", call.operation, "invalid value: " + header->second + ", expected u32"));
                       }
                       bytes = std::move(*call.raw_body);
                     } else {
                       auto id = bridge::required_u32(call, "rid");
                       if (!id) return std::unexpected(id.error());
                       rid = *id;
                       auto data = bridge::arg_value(call, "data");
                       if (!data) return std::unexpected(data.error());
                       if (!*data) return fail("command writeFile missing required key data");
                       if (!(*data)->is_array())
                         return fail(bridge::invalid_args("data", call.operation, bridge::type_mismatch(**data, "a sequence")));
                       for (const json& b : **data) {
                         if (!b.is_number_unsigned() && !(b.is_number_integer() && b.get<std::int64_t>() >= 0))
                           return fail(bridge::invalid_args("data", call.operation, bridge::type_mismatch(b, "u8")));
                         if (b.get<std::uint64_t>() > 255)
                           return fail(bridge::invalid_args("data", call.operation, "invalid value: integer `" + b.dump() + "`, expected u8"));
                         bytes.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
                       }
                     }
                     if (!call.resources) return fail(bridge::ResourceTable::invalid_text(rid));
                     auto file = call.resources->get<OpenFile>(rid);
                     if (!file) return std::unexpected(file.error());
                     std::lock_guard guard((*file)->lock);
                     std::size_t done = 0;
                     while (done < bytes.size()) {
                       const ssize_t n = ::write((*file)->fd, bytes.data() + done, bytes.size() - done);
                       if (n < 0 && errno == EINTR) continue;
                       if (n < 0) return fail(failed("write bytes to file", (*file)->path, errno));
                       done += static_cast<std::size_t>(n);
                     }
                     return json(done);
                   }));
  return out;
}

}  // namespace velumo::fs
