// Update archives and their entry names. The input is read twice: as one entry name,
// and as a zip archive extracted into a fresh folder. Properties: a name judged safe
// stays inside the folder once joined and normalised; extraction writes nothing beside
// the folder, whatever the archive holds.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "services/updater/zip_extract.h"
#include "support/system_files.h"

using namespace velumo;
namespace stdfs = std::filesystem;

namespace {

const stdfs::path& scratch() {
  static const stdfs::path kRoot = fuzz::make_scratch_folder("velumo-fuzz-zip");
  return kRoot;
}

bool inside(const stdfs::path& folder, const stdfs::path& path) {
  const auto normal = path.lexically_normal();
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), normal.begin(), normal.end());
  return f == folder.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name = fuzz::as_text(data, size);
  const stdfs::path out = scratch() / "out";
  if (updater::is_safe_entry_name(name)) FUZZ_CHECK(inside(out, out / stdfs::path(std::string(name)).relative_path()));

  std::error_code ec;
  stdfs::create_directory(out, ec);
  (void)updater::extract_zip(*test::system_files(), std::span<const std::uint8_t>(data, size), out);
  for (const auto& entry : stdfs::directory_iterator(scratch())) FUZZ_CHECK(entry.path().filename() == "out");
  stdfs::remove_all(out, ec);
  return 0;
}
