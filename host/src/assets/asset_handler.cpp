/*
 * Answers a request URL from the bundle: the resolver picks an entry, Brotli unpacks it, and the
 * path and unpacked bytes decide the content type.
 */
#include "assets/asset_handler.h"

#include "assets/asset_resolver.h"
#include "assets/brotli.h"
#include "assets/content_type.h"

namespace velumo::assets {
namespace {

// Carries the same allow-origin header as a success, so the page's scripts can read the error
// text.
AssetResponse failure(std::string text, std::string_view origin) {
  AssetResponse r;
  r.status = 500;
  r.content_type = "text/plain";
  r.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(origin)}};
  r.body.assign(text.begin(), text.end());
  return r;
}

}  // namespace

AssetResponse handle_asset_request(const AssetTable& table, std::string_view url, std::string_view origin) {
  const std::string path = request_path(url, origin);
  const AssetEntry* entry = resolve(table, path);
  // Reached only when the table lacks even "/index.html", the resolver's last candidate.
  if (!entry) return failure("asset not found: " + path, origin);
  // Decompressed anew on every request: the table is the only copy kept in memory.
  auto body = brotli_decompress(entry->compressed);
  if (!body) return failure(body.error().message, origin);
  AssetResponse r;
  // Needs the bytes, so it runs before the body is moved into the response.
  r.content_type = content_type_for(path, *body);
  r.headers = {{"Content-Type", r.content_type}, {"Access-Control-Allow-Origin", std::string(origin)}};
  r.body = std::move(*body);
  return r;
}

}  // namespace velumo::assets
