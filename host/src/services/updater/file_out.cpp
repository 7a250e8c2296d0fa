#include "services/updater/file_out.h"

#include <vector>

#include <sodium.h>

namespace velumo::updater {

std::string file_error(const char* what, const std::filesystem::path& path, const std::error_code& error) {
  return std::string(what) + " " + path.string() + ": " + error.message();
}

Result<FileOut> FileOut::create(platform::FileSystem& files, const std::filesystem::path& path) {
  platform::OpenMode mode;
  mode.write = true;
  mode.create = platform::OpenMode::Create::IfMissing;
  mode.truncate = true;
  auto file = files.open_own(path, mode);
  if (!file) return fail(file_error("failed to create", path, file.error()));
  return FileOut(path, std::move(*file));
}

Result<void> FileOut::write(std::span<const std::uint8_t> bytes) {
  // After close() the file's own refusal ("Bad file descriptor") is the error.
  if (auto written = file_->write(bytes); !written) return fail(file_error("failed to write", path_, written.error()));
  return {};
}

Result<void> FileOut::close() {
  // Some file systems report a failed write only here.
  if (auto closed = file_->close(); !closed) return fail(file_error("failed to write", path_, closed.error()));
  return {};
}

Result<void> make_folders(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return fail("failed to create " + path.string() + ": " + ec.message());
  return {};
}

namespace {

std::string random_suffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (sodium_init() < 0) {
    // Without an entropy source randombytes aborts; nothing better can be done here.
  }
  std::string out;
  for (int i = 0; i < 6; ++i) out += kChars[randombytes_uniform(62)];
  return out;
}

}  // namespace

Result<std::filesystem::path> make_private_folder(const std::filesystem::path& parent, const std::string& prefix) {
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto folder = parent / (prefix + random_suffix());
    // create_directory reports false for an existing path: a new name is drawn, so a
    // folder (or link) planted under a predictable name is never used.
    if (std::filesystem::create_directory(folder, ec)) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                   ec);
      return folder;
    }
    if (ec) return fail("failed to create " + folder.string() + ": " + ec.message());
  }
  return fail("failed to create a temporary folder for the update");
}

Result<void> place_copy(platform::FileSystem& files, const std::filesystem::path& from,
                        const std::filesystem::path& to) {
  std::error_code not_linked;
  std::filesystem::create_hard_link(from, to, not_linked);
  if (!not_linked) return {};
  auto in = files.open_own(from, platform::OpenMode::reading());
  if (!in) return fail(file_error("failed to read", from, in.error()));
  VELUMO_TRY(out, FileOut::create(files, to));
  std::vector<std::uint8_t> buffer(256 * 1024);
  for (;;) {
    auto n = (*in)->read(buffer);
    if (!n) return fail(file_error("failed to read", from, n.error()));
    if (*n == 0) break;
    VELUMO_TRY_VOID(out.write(std::span(buffer.data(), *n)));
  }
  return out.close();
}

}  // namespace velumo::updater
