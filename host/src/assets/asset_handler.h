#pragma once
// Answers requests of the web view to the app-local origin from the bundle table.
// Runs on the main thread inside the scheme callback; reads only the fixed table.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_table.h"

namespace velumo::assets {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // includes Content-Type
  std::vector<std::uint8_t> body;
};

// `origin` is the app-local origin without a trailing slash, e.g. "velumo://localhost".
[[nodiscard]] AssetResponse handle_asset_request(const AssetTable& table, std::string_view url,
                                                 std::string_view origin);

}  // namespace velumo::assets
