/*
 * Builds the fs service over a temporary folder and lets a test call its operations by name, as a
 * page would. SetUp points the home folder at the temporary one and keeps the service's handlers.
 * A request built by `write` or `call` goes through `invoke`, which returns the reply as a pair to
 * compare with `kDone` or `error`. A test adds its grants to the shared scope before it calls an
 * operation that needs them.
 */
#pragma once
// The fs service's operations on real files in a fresh temporary folder, under a scope
// that admits nothing but what a test grants; shared by the fs service's tests.
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/fs_scope.h"
#include "bridge/resource_table.h"
#include "services/fs/fs_service.h"
#include "support/files.h"
#include "support/inline_executor.h"
#include "support/system_files.h"

namespace velumo::fs {

namespace stdfs = std::filesystem;
using nlohmann::json;
using test::read_file;

// Percent-encodes byte by byte, keeping the characters that JavaScript's encodeURIComponent keeps.
// A "/" becomes %2F, and a UTF-8 letter gives one escape for each of its bytes.
inline std::string encode(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: std::isalnum is undefined for negative values, and the shift below
  // would give a negative index. 0xC5 becomes %C5.
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' ||
        c == '(' || c == ')') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

struct FsFixture : ::testing::Test {
  test::TempFolder tmp;
  stdfs::path dir;
  std::shared_ptr<bridge::FsScope> scope =
      std::make_shared<bridge::FsScope>(std::vector<std::string>{}, std::vector<std::string>{});
  std::shared_ptr<bridge::ResourceTable> resources = std::make_shared<bridge::ResourceTable>();
  test::InlineExecutor executor;
  std::map<std::string, bridge::Handler> handlers;
  platform::FolderEnvironment folders;
  std::shared_ptr<const SavedFile> saved;  // the service's record of the last file saved

  void SetUp() override {
    // Resolved so that paths built with at() contain no symlinks.
    dir = stdfs::canonical(tmp.path());
    folders.variables = {{"HOME", dir.string()}};
    // No file can be read through this, so no user folder settings of the machine get into a test.
    folders.read_file = [](const std::string&) { return std::optional<std::string>{}; };
    folders.is_directory = [](const std::string& path) { return stdfs::is_directory(path); };
    folders.identifier = "cz.qov.velumo";
    // The service ends with SetUp, while the handlers and the saved record are used afterwards and
    // must not depend on this object.
    FsService service(scope, folders, test::system_files(), executor);
    for (auto& [name, operation] : service.handlers()) handlers[name] = operation.handler;
    saved = service.saved_file();
  }

  std::string at(const std::string& name) const { return (dir / name).string(); }

  // Calls an operation; answers {ok, JSON text or error}.
  std::pair<bool, std::string> invoke(bridge::InvokeRequest request) {
    request.resources = resources;
    // This text stays if the handler does not reply. The responder refers to this local, so the
    // reply has to come before invoke returns.
    std::pair<bool, std::string> answer{false, "<no answer>"};
    // The handler is looked up before the request is moved from, as C++17 evaluates the called
    // expression before its arguments. An unknown name throws.
    handlers.at(request.operation)(std::move(request), bridge::Responder([&answer](bool ok, std::string payload) {
                                     answer = {ok, std::move(payload)};
                                   }));
    return answer;
  }
  // An absent path or options value leaves its header out; the path is sent as given, so the
  // caller encodes it.
  std::pair<bool, std::string> write(std::optional<std::string> path_header, std::string bytes,
                                     std::optional<std::string> options = "undefined") {
    bridge::InvokeRequest r;
    r.operation = "writeBinaryFile";
    if (path_header) r.headers["path"] = *path_header;
    if (options) r.headers["options"] = *options;
    r.raw_body = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return invoke(std::move(r));
  }
  std::pair<bool, std::string> call(const std::string& op, json args) {
    bridge::InvokeRequest r;
    r.operation = op;
    r.args = std::move(args);
    return invoke(std::move(r));
  }
  static std::pair<bool, std::string> error(const std::string& text) { return {false, text}; }
};

// The reply of an operation that succeeds without a result.
inline const std::pair<bool, std::string> kDone{true, "null"};

}  // namespace velumo::fs
