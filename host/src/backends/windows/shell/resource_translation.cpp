/*
 * Sorts web requests into asset lookups and bridge calls, and turns their outcomes back into HTTP
 * responses, keeping no state between calls. A request goes first through route_request, which
 * compares its URI with the strings web_origins built. A Bridge request then goes with its body to
 * bridge_call, and its outcome to outcome_response; the other routes end in asset_response,
 * wrong_method_response or not_found_response. header_block comes last, once a response is
 * complete, and refuses headers that cannot be written as one line each.
 */
#include "backends/windows/shell/resource_translation.h"

#include "bridge/dispatcher.h"

namespace velumo::platform::win_shell {
namespace {

// The ipc edge's header names, lower case (as the GTK backend's).
constexpr std::string_view kKeyHeaderName = "velumo-key";
constexpr std::string_view kContentTypeName = "content-type";
constexpr std::string_view kRawBodyType = "application/octet-stream";

// Changes A to Z whatever the locale is, so names compare the same on every system; bytes of 0x80
// and above pass unchanged.
std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// RFC 9110's token characters.
bool is_token(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

// Tab is the one control character let through. The cast keeps UTF-8 bytes of 0x80 and above from
// turning negative where char is signed, which would count them as below 0x20. An empty value
// passes.
bool is_field_value(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) return false;
  }
  return true;
}

ResourceResponse text_response(int status, std::string text, HttpHeaders headers) {
  return {status, std::string(reason_phrase(status)), std::move(headers),
          std::vector<std::uint8_t>(text.begin(), text.end())};
}

}  // namespace

WebOrigins web_origins(std::string_view app_word, std::string_view ipc_word) {
  std::string app = "http://" + std::string(app_word) + ".localhost";
  std::string ipc = app + "/" + std::string(ipc_word);
  return {std::move(app), std::move(ipc)};
}

bool is_app_url(std::string_view url, std::string_view app_origin) {
  if (!url.starts_with(app_origin)) return false;
  // The character after the prefix decides: the host velumo.localhost.example begins like
  // velumo.localhost, but a '.' follows where a '/' or the end must be.
  return url.size() == app_origin.size() || url[app_origin.size()] == '/';
}

RequestRoute route_request(const ResourceRequest& request, const WebOrigins& origins) {
  if (!is_app_url(request.uri, origins.app)) return RequestRoute::Foreign;
  const std::string_view uri = request.uri;
  // The size test comes first so that the index one past the prefix is valid. With the ipc word
  // "ipc", the paths /ipcx and a bare /ipc both fail here and are served as assets.
  if (uri.size() > origins.ipc_base.size() && uri.starts_with(origins.ipc_base) && uri[origins.ipc_base.size()] == '/')
    return request.method == "POST" ? RequestRoute::Bridge : RequestRoute::WrongMethod;
  return RequestRoute::Asset;
}

bridge::BridgeCall bridge_call(const ResourceRequest& request, std::vector<std::uint8_t> body, std::string page_url) {
  bridge::BridgeCall call;
  call.operation = bridge::operation_from_url(request.uri);
  call.page_url = std::move(page_url);
  // Lowering the name before the lookup puts "Velumo-Key" and "velumo-key" in one entry, and lets
  // the two searches below use fixed spellings.
  for (const auto& [name, value] : request.headers) call.headers[lower_ascii(name)] = value;
  if (auto key = call.headers.find(std::string(kKeyHeaderName)); key != call.headers.end()) {
    call.key = std::move(key->second);
    // Erased once moved out, so the key does not travel on among the call's named texts.
    call.headers.erase(key);
  }
  if (auto type = call.headers.find(std::string(kContentTypeName)); type != call.headers.end()) {
    // A prefix test, so a type followed by parameters still counts as raw.
    if (type->second.starts_with(kRawBodyType)) call.transport = bridge::Transport::RawRequest;
    call.headers.erase(type);
  }
  call.body = std::move(body);
  return call;
}

ResourceResponse outcome_response(const bridge::BridgeOutcome& outcome, std::string_view app_origin) {
  const int status = outcome.kind == bridge::BridgeOutcome::Kind::Ok ? 200 : 400;
  return text_response(
      status, bridge::page_json(outcome),
      {{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", std::string(app_origin)}});
}

ResourceResponse asset_response(assets::AssetResponse asset) {
  return {asset.status, std::string(reason_phrase(asset.status)), std::move(asset.headers), std::move(asset.body)};
}

ResourceResponse wrong_method_response(std::string_view app_origin) {
  return text_response(
      405, "bridge calls are POST requests",
      {{"Content-Type", "text/plain"}, {"Allow", "POST"}, {"Access-Control-Allow-Origin", std::string(app_origin)}});
}

ResourceResponse not_found_response() {
  return text_response(404, "not served here", {{"Content-Type", "text/plain"}});
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "";
  }
}

std::optional<std::string> header_block(const HttpHeaders& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    if (!is_token(name) || !is_field_value(value)) return std::nullopt;
    // The separator goes between headers, not after the last. An empty block means the first
    // header, since a token has at least one character.
    if (!block.empty()) block += "\r\n";
    block += name;
    block += ": ";
    block += value;
  }
  return block;
}

}  // namespace velumo::platform::win_shell
