// The picture library on disk: keeping pictures of a real service's size, the first listing
// of a library of 5 000 (what the first start after a restart reads), reading one picture
// back, and a keep at the limit (which gives the oldest up). Files go to a scratch folder
// under $TMPDIR (else /tmp), removed at the end. Prints each figure beside its reference.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/pictures/picture_store.h"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velumo::pictures::NewPicture;
using velumo::pictures::PictureStore;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::uint8_t> png_of(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  bytes.resize(size);
  for (std::size_t i = 8; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13 ^ seed);
  return bytes;
}

NewPicture picture_at(std::int64_t ts) {
  return NewPicture{"Hrad na útesu při západu slunce, obrázek " + std::to_string(ts), "velumo-landscape-1", ts, "image/png"};
}

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "picture_store_bench: %s failed\n", what);
    std::exit(1);
  }
}

}  // namespace

int main() {
  const char* tmp = std::getenv("TMPDIR");
  const stdfs::path root = stdfs::path(tmp && *tmp ? tmp : "/tmp") / ("velumo-picture-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
  stdfs::create_directories(root);

  // 1. Keeping 20 pictures of 1.2 MB, against writing the same bytes to plain files.
  const auto big = png_of(1'200'000, 1);
  {
    PictureStore store(root / "big");
    auto start = Clock::now();
    for (int i = 1; i <= 20; ++i) require(static_cast<bool>(store.keep(picture_at(i), big)), "keep");
    const double kept = ms_since(start) / 20;
    stdfs::create_directories(root / "plain");
    start = Clock::now();
    for (int i = 1; i <= 20; ++i) std::ofstream(root / "plain" / std::to_string(i), std::ios::binary)
        .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
    const double plain = ms_since(start) / 20;
    start = Clock::now();
    const std::string id = store.list(5, 1)->records.at(0).id;
    for (int i = 0; i < 20; ++i) require(static_cast<bool>(store.read(id)), "read");
    std::printf("keep a 1.2 MB picture: %.2f ms (plain file write %.2f ms); read it back, checked: %.2f ms\n", kept, plain,
                ms_since(start) / 20);
  }

  // 2. A library of 5 000 small pictures: the first listing of a fresh store reads every record.
  {
    PictureStore store(root / "many");
    const auto small = png_of(4096, 2);
    auto start = Clock::now();
    for (int i = 1; i <= 5000; ++i) require(static_cast<bool>(store.keep(picture_at(i), small)), "keep");
    const double per_keep = ms_since(start) / 5000;
    PictureStore restarted(root / "many");
    start = Clock::now();
    auto page = restarted.list(0, 30);
    const double first = ms_since(start);
    require(page && page->total == 5000, "list");
    start = Clock::now();
    for (int i = 0; i < 100; ++i) require(static_cast<bool>(restarted.list(static_cast<std::uint64_t>(i) * 30, 30)), "list");
    std::printf("keep a 4 KB picture into a growing library of up to 5 000: %.3f ms each\n", per_keep);
    std::printf("first listing of 5 000 kept pictures (the start-up scan): %.0f ms; a page of 30 after it: %.3f ms\n", first,
                ms_since(start) / 100);
    // 3. At the limit: each keep gives the oldest up.
    require(static_cast<bool>(restarted.set_limit({5000, 2ull << 30})), "limit");
    start = Clock::now();
    for (int i = 5001; i <= 5200; ++i) require(static_cast<bool>(restarted.keep(picture_at(i), small)), "keep");
    std::printf("keep at the limit of 5 000 (the oldest removed): %.3f ms each; %llu kept\n", ms_since(start) / 200,
                static_cast<unsigned long long>(restarted.list(0, 1)->total));
  }
  stdfs::remove_all(root);
  return 0;
}
