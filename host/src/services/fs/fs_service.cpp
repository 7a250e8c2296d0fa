#include "services/fs/fs_service.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/args.h"
#include "bridge/resource_table.h"
#include "services/fs/write_file.h"

namespace velumo::fs {
namespace {

using nlohmann::json;
namespace stdfs = std::filesystem;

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
  std::ifstream stream;
  std::string path;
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

// The call's "path", resolved against "options.baseDir" and tested against the scope.
Result<std::string> scoped_path(const bridge::InvokeRequest& call, const bridge::FsScope& scope,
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
  if (path->find('\0') != std::string::npos || !scope.is_allowed(*path)) return fail("forbidden path: " + *path);
  return *path;
}

Result<std::string> read_whole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(failed("open file", path, errno));
  std::string data;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail(failed("read file", path, error));
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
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
                     std::error_code ec;
                     return json(stdfs::exists(*path, ec));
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
                       std::error_code ec;
                       stdfs::path partial;
                       for (const auto& part : stdfs::path(*path)) {
                         partial /= part;
                         if (stdfs::is_directory(partial, ec)) continue;
                         if (::mkdir(partial.c_str(), bits) != 0 && errno != EEXIST)
                           return fail(failed("create directory", *path, errno));
                       }
                       return json(nullptr);
                     }
                     if (::mkdir(path->c_str(), bits) != 0) return fail(failed("create directory", *path, errno));
                     return json(nullptr);
                   }));
  out.emplace_back("readDir", on_worker([shared](bridge::InvokeRequest& call) -> Result<json> {
                     auto path = scoped_path(call, *shared->scope, shared->folders);
                     if (!path) return std::unexpected(path.error());
                     std::error_code ec;
                     stdfs::directory_iterator it(*path, ec);
                     if (ec) return fail(failed("read directory", *path, ec.value()));
                     json entries = json::array();
                     for (; it != stdfs::directory_iterator(); it.increment(ec)) {
                       std::error_code e;
                       entries.push_back({{"name", it->path().filename().string()},
                                          {"isDirectory", it->is_directory(e)},
                                          {"isFile", it->is_regular_file(e)},
                                          {"isSymlink", it->is_symlink(e)}});
                     }
                     if (ec) return fail(failed("read directory", *path, ec.value()));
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
                       return fail("failed to read file as text at path: " + *path +
                                   " with error: stream did not contain valid UTF-8");
                     return json(std::move(*data));
                   }));
  out.emplace_back("readTextFileLines", on_worker([shared](bridge::InvokeRequest& call) -> Result<json> {
                     auto path = scoped_path(call, *shared->scope, shared->folders);
                     if (!path) return std::unexpected(path.error());
                     auto reader = std::make_shared<LineReader>();
                     reader->path = *path;
                     const int probe = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
                     if (probe < 0) return fail(failed("open file", *path, errno));
                     ::close(probe);
                     reader->stream.open(*path, std::ios::binary);
                     if (!reader->stream) return fail(failed("open file", *path, EIO));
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
                     std::string line;
                     // The end of the file answers null.
                     if (!std::getline((*reader)->stream, line)) return json(nullptr);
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
                     auto file = std::make_shared<OpenFile>();
                     file->path = *path;
                     file->fd = ::open(path->c_str(), flags, permission_bits(*mode, 0666));
                     if (file->fd < 0) return fail(failed("open file", *path, errno));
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
