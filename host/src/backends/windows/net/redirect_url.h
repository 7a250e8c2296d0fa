#pragma once
// Following a redirect by hand (WinHTTP's own following is off, so that every hop is
// checked as the first request is): where a Location header points, resolved against the
// URL that answered it (RFC 3986, section 5.2), and whether a hop leaves the origin that
// the request's credentials were meant for. Pure; any thread.
#include <string>
#include <string_view>

#include "core/result.h"

namespace velumo::platform {

// The absolute URL `location` names, seen from `base` (an absolute URL): an absolute URL,
// "//host/path", "/path", "path", "../path", "?query" or "" (the base itself). Dot segments
// are removed; the fragment of either is dropped (it is never sent). Bytes a URL cannot
// hold as they are (controls, blanks, bytes past ASCII) are percent-encoded, as curl does
// for a Location it follows. Error: "invalid redirect location `<location>`" (a base that
// is not absolute, or an http or https location without a host).
[[nodiscard]] Result<std::string> resolve_location(std::string_view base, std::string_view location);

// The lower-case scheme of an absolute URL ("https"), or "" when it has none.
[[nodiscard]] std::string url_scheme(std::string_view url);

// Whether two absolute URLs have the same scheme, host and port (as written, ASCII case
// ignored; a default port written out counts as another origin).
[[nodiscard]] bool same_origin(std::string_view a, std::string_view b);

}  // namespace velumo::platform
