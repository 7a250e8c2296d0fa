// writeBinaryFile's headers: the "options" header and the "path" header, through the
// whole operation with a scope and every base folder inside a scratch folder. Input:
// "<options header>\n<path header>\n<body>". Properties: options are the defaults
// unless the header is visible ASCII; a write that succeeds lands inside the allowed
// part of the scratch folder and holds exactly the body; a refused or failed write
// leaves a text.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bridge/fs_scope.h"
#include "fuzz_support.h"
#include "services/fs/write_file.h"
#include "support/system_files.h"

using namespace velumo;
namespace stdfs = std::filesystem;

namespace {

const stdfs::path& scratch() {
  static const stdfs::path kRoot = fuzz::make_scratch_folder("velumo-fuzz-write");
  return kRoot;
}

platform::FolderEnvironment folders() {
  platform::FolderEnvironment e;
  const std::string root = scratch().string();
  e.variables = {{"HOME", root + "/home"}, {"XDG_RUNTIME_DIR", root + "/run"}, {"TMPDIR", root + "/tmp"}};
  e.read_file = [root](const std::string& path) -> std::optional<std::string> {
    if (path == root + "/home/.config/user-dirs.dirs") return "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    return std::nullopt;
  };
  e.is_directory = [root](const std::string& path) { return path == root + "/home/Pictures"; };
  e.identifier = "app.velumo.fuzz";
  e.executable = root + "/bin/velumo";
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const platform::FolderEnvironment kFolders = folders();
  static const bridge::FsScope kScope({scratch().string() + "/**"}, {scratch().string() + "/home/secret/**"});

  auto [options_text, rest] = fuzz::split_once(fuzz::as_text(data, size), '\n');
  auto [path_text, body] = fuzz::split_once(rest, '\n');

  const std::optional<std::string> header{std::string(options_text)};
  const fs::WriteOptions options = fs::read_write_options(header);
  const bool visible = std::all_of(options_text.begin(), options_text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 32 && u <= 126) || c == '\t';
  });
  if (!visible) FUZZ_CHECK(options == fs::WriteOptions{});
  (void)fs::open_mode(options);

  bridge::InvokeRequest call;
  call.operation = "writeBinaryFile";
  call.headers["options"] = std::string(options_text);
  // Most paths are aimed into the scratch folder so that writes happen; the rest are free.
  std::string path(path_text);
  if (!path.empty() && path[0] == '~') path = scratch().string() + "/" + path.substr(1);
  call.headers["path"] = path;
  call.raw_body = std::vector<std::uint8_t>(body.begin(), body.end());

  for (const char* dir : {"home", "tmp", "bin", "run"}) stdfs::create_directories(scratch() / dir);
  const auto written = fs::write_binary_file(call, kScope, kFolders, *test::system_files());
  if (written) {
    // Find what was written: the only regular file under the scratch folder.
    std::optional<stdfs::path> file;
    for (const auto& entry : stdfs::recursive_directory_iterator(scratch()))
      if (entry.is_regular_file()) {
        FUZZ_CHECK(!file.has_value());
        file = entry.path();
      }
    FUZZ_CHECK(file.has_value());
    FUZZ_CHECK(stdfs::relative(*file, scratch() / "home" / "secret").string().starts_with(".."));
    std::ifstream in(*file, std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(in), {}};
    FUZZ_CHECK(content == body);
  } else {
    FUZZ_CHECK(!written.error().message.empty());
  }
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(scratch(), ec)) stdfs::remove_all(entry.path(), ec);
  return 0;
}
