#pragma once
// ASCII case folding for protocol names (URL schemes, HTTP header names, button-set
// names). Only A-Z fold, whatever the locale; other bytes compare as they are. Pure.
#include <cstddef>
#include <string_view>

namespace velumo {

[[nodiscard]] constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

[[nodiscard]] constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace velumo
