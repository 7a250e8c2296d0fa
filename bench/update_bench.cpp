// Update download and verification throughput, each next to a reference measured in the
// same run on the same files:
//   download + verify (libcurl into a private temporary file, digest computed while
//     downloading) vs
//     `curl -o FILE URL && minisign -Vm FILE`
//   verification alone (package in memory) vs `minisign -Vm FILE` (file in the page cache)
// Usage: velumo_bench_update URL PACKAGE SIGNATURE PUBKEY [ROUNDS]
// (bench/update_bench.sh makes the 100 MiB package, signs it and serves it.)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "services/updater/base64.h"
#include "backends/linux/curl/curl_http_client.h"
#include "backends/linux/posix/posix_file_system.h"
#include "services/updater/download.h"
#include "services/updater/minisign.h"
#include "services/updater/settings.h"

using namespace velumo::updater;

namespace {

// Reads the package, signature and public key into memory, then times four runs over them: the
// updater's download with verification, the same job by shell command, and verification alone done
// both ways. All four go through median_seconds, where one failed run ends the program, so no
// figure can come from a run that did not verify. The shell runs are timed through std::system, so
// their figures include starting the shell and the tools.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Takes the sample at index size / 2 after sorting: the middle one for 3 rounds, the slower of the
// two middle ones for 4. The check of run's result falls inside the timed span, but costs next to
// nothing.
double median_seconds(int rounds, const std::function<bool()>& run) {
  std::vector<double> samples;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    if (!run()) {
      std::fprintf(stderr, "update_bench: a run failed\n");
      std::exit(1);
    }
    samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s URL PACKAGE SIGNATURE PUBKEY [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1], package_path = argv[2], sig_path = argv[3], pub_path = argv[4];
  const int rounds = argc > 5 ? std::atoi(argv[5]) : 3;
  const std::string package = read_file(package_path);
  const std::string signature_text = read_file(sig_path);
  const std::string pubkey_text = read_file(pub_path);
  const double mib = static_cast<double>(package.size()) / (1024.0 * 1024.0);
  // Converted once, before any timing, so the verification runs start from bytes already in
  // memory.
  const std::vector<std::uint8_t> bytes(package.begin(), package.end());
  // The settings and the update get the whole text of the key and signature files wrapped in
  // base64, while the minisign command gets the paths of the files themselves.
  auto to_b64 = [](const std::string& s) { return base64_encode(std::vector<std::uint8_t>(s.begin(), s.end())); };

  // The endpoint list can stay empty because the download URL is set directly on the update below,
  // with no manifest request.
  auto settings = read_settings(nlohmann::json{{"pubkey", to_b64(pubkey_text)}, {"endpoints", nlohmann::json::array()}});
  auto parsed_url = parse_url(url);
  if (!settings || !parsed_url) {
    std::fprintf(stderr, "update_bench: bad settings or URL\n");
    return 1;
  }
  UpdaterContext context;
  context.current_version = *parse_version("1.0.1");
  context.user_agent = make_user_agent(context.current_version);
  PendingUpdate update;
  update.download_url = *parsed_url;
  update.signature = to_b64(signature_text);
  velumo::platform::CurlHttpClient http;
  const auto files = velumo::platform::make_posix_file_system();

  const double ours_download = median_seconds(rounds, [&] {
    auto got = download_and_verify(update, {}, *settings, context, http, [](const nlohmann::json&) {}, *files,
                                   std::filesystem::temp_directory_path());
    if (!got) std::fprintf(stderr, "update_bench: %s\n", got.error().message.c_str());
    // Comparing sizes also fails the run if the URL serves a file of another length than the local
    // package.
    return got && (*got)->size == package.size();
  });
  // Every round writes over this same file beside the package; it is removed once the rounds are
  // done.
  const std::string tmp_file = package_path + ".bench-download";
  const std::string curl_and_minisign = "curl -sSf -o " + quoted(tmp_file) + " " + quoted(url) + " && minisign -Vqm " +
                                        quoted(tmp_file) + " -x " + quoted(sig_path) + " -p " + quoted(pub_path);
  // The && makes the exit status zero only if both the download and the verification succeed.
  const double reference_download = median_seconds(rounds, [&] { return std::system(curl_and_minisign.c_str()) == 0; });
  std::remove(tmp_file.c_str());

  const double ours_verify = median_seconds(rounds, [&] {
    return verify_update_signature(bytes, update.signature, settings->pubkey).has_value();
  });
  const std::string minisign_only =
      "minisign -Vqm " + quoted(package_path) + " -x " + quoted(sig_path) + " -p " + quoted(pub_path);
  const double reference_verify = median_seconds(rounds, [&] { return std::system(minisign_only.c_str()) == 0; });

  // The ratio is reference time over own time, so above 1 means velumo is faster: 100 MiB in 0.5 s
  // against 1.0 s prints 200 and 100 MiB/s, ratio 2.00x.
  std::printf("update download+verify, %.0f MiB (median of %d): velumo %.0f MiB/s, curl -o + minisign -Vm %.0f MiB/s, ratio %.2fx\n",
              mib, rounds, mib / ours_download, mib / reference_download, reference_download / ours_download);
  std::printf("update verify only, %.0f MiB (median of %d): velumo %.0f MiB/s, minisign -Vm %.0f MiB/s, ratio %.2fx\n",
              mib, rounds, mib / ours_verify, mib / reference_verify, reference_verify / ours_verify);
  return 0;
}
