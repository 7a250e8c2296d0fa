#pragma once
// The updater's short names for the HTTP port (ports/http_client.h): the updater is the
// port's only user, and its requests, heads and header lists appear on almost every line.
#include "ports/http_client.h"

namespace velumo::updater {

using platform::Header;
using platform::Headers;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponseHead;
using platform::has_header;
using platform::reason_phrase;
using platform::validate_headers;

}  // namespace velumo::updater
