#pragma once
// The app-local origin's requests as the web view hands them over, and their answers: the
// page's document and files from the asset handler, and the raw-body bridge calls (a POST
// under the origin's "/<ipc word>/" path, the page's `__IPC__`) with the same translation as
// the ipc:// edge of the GTK backend. Pure; any thread. webview_requests.cpp reads the SDK's
// request into a ResourceRequest and writes a ResourceResponse back.
//
// The raw-body calls live on the app origin itself, not on an origin of their own: a
// request to another origin with the key header is a cross-origin request that needs a CORS
// preflight answered first, and a same-origin POST needs none, so nothing in between can fail.
// It also means that no other site's frame can send the key: a cross-origin POST with that
// header needs a preflight, and an OPTIONS request here is refused (405).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_handler.h"
#include "bridge/invoke.h"

namespace velumo::platform::win_shell {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The page's origins as WebView2 sees them.
struct WebOrigins {
  std::string app;       // "http://velumo.localhost": the page and its files
  std::string ipc_base;  // "http://velumo.localhost/ipc": raw-body calls, "<ipc_base>/<operation>"
};

// The origins for the app word ("velumo") and the ipc word ("ipc").
[[nodiscard]] WebOrigins web_origins(std::string_view app_word, std::string_view ipc_word);

// Whether `url` is a page of the app origin: the origin itself or a path below it (what the
// navigation policy lets the view show, and what the gate calls local).
[[nodiscard]] bool is_app_url(std::string_view url, std::string_view app_origin);

struct ResourceRequest {
  std::string method;  // as the engine gives it ("GET", "POST")
  std::string uri;
  HttpHeaders headers;  // as sent; names in any case
};

struct ResourceResponse {
  int status = 200;
  std::string reason;  // "OK", "Bad Request", …
  HttpHeaders headers;
  std::vector<std::uint8_t> body;
};

enum class RequestRoute {
  Asset,        // a file of the page: the asset handler answers, whatever the method
  Bridge,       // a POST under the ipc path: a bridge call, once its body is read
  WrongMethod,  // anything but POST under the ipc path: 405
  Foreign,      // not the app origin at all (the filter lets none through): 404
};

[[nodiscard]] RequestRoute route_request(const ResourceRequest& request, const WebOrigins& origins);

// The bridge call a Bridge request makes, as the ipc:// edge makes it: the operation from the
// URL's last segment (percent-decoded), the "Velumo-Key" header as the key, a Content-Type of
// application/octet-stream as a raw body, every other header as one of the call's named
// texts (lower-case names; a repeated name keeps its last value).
[[nodiscard]] bridge::BridgeCall bridge_call(const ResourceRequest& request, std::vector<std::uint8_t> body,
                                             std::string page_url);

// An answered call as its HTTP response: 200 with the result's JSON, or 400 with the error
// text as a JSON string; application/json, and Access-Control-Allow-Origin `app_origin`.
// Only for Ok and Error: a Drop has no response.
[[nodiscard]] ResourceResponse outcome_response(const bridge::BridgeOutcome& outcome, std::string_view app_origin);

// The asset handler's answer as it is (status, its headers, its body).
[[nodiscard]] ResourceResponse asset_response(assets::AssetResponse asset);

// 405 "Method Not Allowed" with "Allow: POST", for a WrongMethod request; 404 for Foreign.
[[nodiscard]] ResourceResponse wrong_method_response(std::string_view app_origin);
[[nodiscard]] ResourceResponse not_found_response();

// HTTP's reason phrase of a status ("Bad Request"); "" for one this host never sends.
[[nodiscard]] std::string_view reason_phrase(int status);

// The headers as one text "Name: value\r\nName: value" (what the SDK's response takes), or
// nullopt when a name is not an HTTP token or a value holds a line break or another control
// character: such a header would add lines of its own.
[[nodiscard]] std::optional<std::string> header_block(const HttpHeaders& headers);

}  // namespace velumo::platform::win_shell
