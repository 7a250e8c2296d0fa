#pragma once
// Glob patterns over "/"-separated paths and over labels:
//   "*" and "?" never match "/"; "[…]" is a character class ("[!…]" negated);
//   "**" standing as a whole component matches zero or more components;
//   a name beginning with "." needs no literal dot.
#include <string>
#include <string_view>

namespace velumo::bridge {

[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view text);

// A pattern that matches exactly `literal` (metacharacters wrapped in classes).
[[nodiscard]] std::string glob_escape(std::string_view literal);

}  // namespace velumo::bridge
