// Requests of the web view to the app-local origin and the content type of the answer.
// Input: "<request URL>\n<body bytes>". Properties: the request path is valid UTF-8 (it may
// be empty: "//" loses one "/" at each end, after the index.html default); the
// table key is normalised ("/" first, no empty or "." component, stable when normalised
// again); every request is answered from the table (index.html is the last resort) with
// a Content-Type header that matches; sniffing a body always names a type.
#include <brotli/encode.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_handler.h"
#include "assets/asset_resolver.h"
#include "assets/content_type.h"
#include "fuzz_support.h"
#include "core/utf8.h"
#include "services/fs/fs_path.h"

using namespace velumo;

namespace {

constexpr std::string_view kOrigin = "velumo://localhost";

std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                             reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()))
    std::abort();
  out.resize(size);
  return out;
}

const assets::AssetTable& table() {
  static const std::array<std::pair<std::string_view, std::string_view>, 5> kFiles{{
      {"/index.html", "<!doctype html><title>Velumo</title>"},
      {"/assets/index-DWNINB_V.js", "export const x = 1;"},
      {"/assets/logo.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>"},
      {"/docs/index.html", "<p>docs"},
      {"/picture", "\x89PNG\r\n\x1a\n...."},
  }};
  static const std::vector<std::vector<std::uint8_t>> kCompressed = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& [key, text] : kFiles) out.push_back(compress(text));
    return out;
  }();
  static const std::vector<assets::AssetEntry> kEntries = [] {
    std::vector<assets::AssetEntry> out;
    for (std::size_t i = 0; i < kFiles.size(); ++i) out.push_back({kFiles[i].first, kCompressed[i]});
    return out;
  }();
  static const assets::AssetTable kTable{kEntries};
  return kTable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [url, body] = fuzz::split_once(fuzz::as_text(data, size), '\n');

  const std::string path = assets::request_path(url, kOrigin);
  FUZZ_CHECK(velumo::is_valid_utf8(path));
  FUZZ_CHECK(velumo::is_valid_utf8(assets::percent_decode_lossy(url)));

  const std::string key = assets::normalise_key(path);
  FUZZ_CHECK(key.starts_with('/'));
  FUZZ_CHECK(key.find("//") == std::string::npos);
  FUZZ_CHECK(key.find("/./") == std::string::npos && !key.ends_with("/."));
  FUZZ_CHECK(key == "/" || !key.ends_with('/'));
  FUZZ_CHECK(assets::normalise_key(key) == key);

  const assets::AssetResponse answer = assets::handle_asset_request(table(), url, kOrigin);
  FUZZ_CHECK(answer.status == 200);
  FUZZ_CHECK(!answer.content_type.empty());
  FUZZ_CHECK(!answer.headers.empty() && answer.headers[0].first == "Content-Type" &&
             answer.headers[0].second == answer.content_type);

  FUZZ_CHECK(!assets::content_type_for(path, fuzz::as_bytes(body)).empty());
  return 0;
}
