#pragma once
// A small URL parser for the absolute, hierarchical URLs the updater handles (endpoints,
// download URLs, proxies). It follows the WHATWG URL rules where they matter here:
// scheme and host lower-cased, default ports dropped, dot segments removed, and path,
// query and fragment percent-encoded with their own sets (so "{" in a path becomes "%7B"
// while a query keeps it).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velumo::updater {

struct Url {
  std::string scheme;                   // lower case, without ":"
  std::string userinfo;                 // "user[:password]", may be empty
  std::string host;                     // lower case; IPv6 literals keep their brackets
  std::optional<std::uint16_t> port;    // absent when not given or the scheme's default
  std::string path;                     // percent-encoded; "/" at least for http(s)
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  // The serialised URL ("https://host/path?query#fragment").
  [[nodiscard]] std::string to_string() const;
};

// Parses an absolute URL of the form scheme "://" authority [path] ["?" query] ["#" fragment].
// Errors (the parser's own wording): "relative URL without a base", "empty host",
// "invalid port number", "invalid domain character", "invalid IPv6 address",
// "invalid international domain name".
[[nodiscard]] Result<Url> parse_url(std::string_view text);

}  // namespace velumo::updater
