// Cost of answering the three bundle files from the embedded table (decompressing on
// every request), next to a plain in-memory copy of the same bytes in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/asset_handler.h"

using namespace velumo::assets;

// Each URL is requested once up front, and the body it returns becomes the source of the copy, so
// both timed columns cover the same bytes. median_us times every call on its own and takes the
// middle sample, so a few slow rounds barely move the figure. With 2000 rounds that is sample 1000
// in sorted order.
template <class F>
static double median_us(F&& f, int rounds) {
  std::vector<double> samples;
  samples.reserve(rounds);
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::nth_element(samples.begin(), samples.begin() + rounds / 2, samples.end());
  return samples[rounds / 2];
}

int main() {
  const AssetTable& table = embedded_bundle();
  const char* urls[] = {"velumo://localhost/", "velumo://localhost/assets/index-DWNINB_V.js",
                        "velumo://localhost/assets/index-CYY2xab7.css"};
  const int rounds = 2000;
  std::printf("%-48s %10s %12s %12s %8s\n", "asset request", "bytes", "handler µs", "memcpy µs", "ratio");
  for (const char* url : urls) {
    AssetResponse sample = handle_asset_request(table, url, "velumo://localhost");
    const std::vector<std::uint8_t> source = sample.body;
    // Both lambdas feed this volatile, so the compiler cannot discard their work as unused.
    volatile std::size_t sink = 0;
    double handler = median_us([&] { sink = sink + handle_asset_request(table, url, "velumo://localhost").body.size(); }, rounds);
    double copy = median_us([&] {
      // The reference also pays for allocating and zero-filling the vector, not for the memcpy
      // alone.
      std::vector<std::uint8_t> dup(source.size());
      std::memcpy(dup.data(), source.data(), source.size());
      sink = sink + dup[dup.size() / 2];
    }, rounds);
    // The floor of 0.001 µs keeps the ratio finite if the copy's median comes out as zero.
    std::printf("%-48s %10zu %12.2f %12.2f %7.1fx\n", url, source.size(), handler, copy, handler / std::max(copy, 0.001));
  }
  return 0;
}
