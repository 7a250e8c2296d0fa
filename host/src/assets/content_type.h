#pragma once
// Content type of a bundle answer: ".svg" by extension, then the body's signature,
// then the extension table ("text/html" for anything unknown).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velumo::assets {

// Type recognised from the first bytes, or "" when no signature matches.
[[nodiscard]] std::string_view sniff_signature(std::span<const std::uint8_t> body);

// Type from the text after the last "." of `path` (the whole path when it has none).
[[nodiscard]] std::string_view type_from_extension(std::string_view path);

// The full rule, applied to the request path P (not the candidate that was found).
[[nodiscard]] std::string content_type_for(std::string_view path, std::span<const std::uint8_t> body);

}  // namespace velumo::assets
