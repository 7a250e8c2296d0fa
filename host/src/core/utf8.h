#pragma once
// UTF-8 as the host checks it everywhere (paths, text files, signatures' comments, asset
// URLs): no overlong forms, no surrogates, nothing past U+10FFFF. Pure; any thread.
#include <cstddef>
#include <string_view>

namespace velumo {

// Length of the valid UTF-8 sequence that starts at text[at], or 0 when none does.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

}  // namespace velumo
