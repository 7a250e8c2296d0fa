#pragma once
// Maps a request URL of the app-local origin to a bundle key.
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_table.h"

namespace velumo::assets {

// Steps 1–5: cut query/fragment, take the origin's path, drop one trailing "/",
// percent-decode (invalid UTF-8 → U+FFFD), default to "index.html", drop one leading "/".
[[nodiscard]] std::string request_path(std::string_view url, std::string_view origin);

// A candidate as a Windows-style key: "/" and "\" separate, empty and "." components
// vanish, ".." stays, result is "/" + components joined by "/".
[[nodiscard]] std::string normalise_key(std::string_view candidate);

// The first of P, P.html, P/index.html, index.html whose key is in the table.
[[nodiscard]] const AssetEntry* resolve(const AssetTable& table, std::string_view path);

// Percent-decoding with replacement of invalid UTF-8 by U+FFFD (exposed for tests/fuzzing).
[[nodiscard]] std::string percent_decode_lossy(std::string_view text);

}  // namespace velumo::assets
