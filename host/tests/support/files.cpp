/*
 * Makes file fixtures for tests: byte and file reads, zip archives built by libzip in a memory
 * buffer, and a folder that lives as long as its TempFolder object. Failures to build an archive
 * or a folder are thrown as std::runtime_error, so a test stops there.
 */
#include "support/files.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace velumo::test {

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
  // zip_close gives up the archive's reference to the buffer; this extra one keeps it readable
  // afterwards, until the zip_source_free at the end.
  zip_source_keep(target);
  for (const auto& [name, content] : entries) {
    // A name such as "logs/" becomes a folder entry, and its content is ignored.
    if (!name.empty() && name.back() == '/') {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // The last argument of zip_source_buffer, 1, makes libzip release the copy with free(), hence
    // malloc. The extra byte keeps the request above zero for empty content.
    auto* copy = static_cast<char*>(std::malloc(content.size() + 1));
    std::memcpy(copy, content.data(), content.size());
    zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      throw std::runtime_error("zip_file_add failed");
    }
  }
  // The archive is written into the buffer only here, so its size is read after this.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_source_open(target);
  zip_source_seek(target, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::string out(static_cast<std::size_t>(size), '\0');
  zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(target);
  zip_source_free(target);
  zip_error_fini(&error);
  return out;
}

// As mkdtemp does it, which not every system has: a random name, taken only when it is new,
// then owner-only.
TempFolder::TempFolder() {
  static constexpr char kNameLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const auto parent = std::filesystem::temp_directory_path();
  std::random_device generator;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "velumo-test-";
    for (int i = 0; i < 6; ++i) name += kNameLetters[generator() % 62];
    std::error_code error;
    // False without an error means the folder already exists, so another name is drawn; errors
    // other than file_exists end the search at once.
    if (std::filesystem::create_directory(parent / name, error)) {
      path_ = parent / name;
      std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
      return;
    }
    if (error && error != std::errc::file_exists) throw std::runtime_error("no temporary folder: " + error.message());
  }
  throw std::runtime_error("no temporary folder: every name drawn was taken");
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace velumo::test
