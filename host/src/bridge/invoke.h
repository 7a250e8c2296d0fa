#pragma once
// A bridge call as a transport hands it over, the call as services see it, and the
// one-shot responder they answer with.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velumo::bridge {

class ResourceTable;
class ChannelSink;

// One call of the page, as the shell hands it to the dispatcher, from either transport: an
// ipc:// request (the operation from the last segment of its URL, percent-decoded) or a
// script message (the operation as the message named it, the whole message as the body).
// Nothing in it is trusted yet: the dispatcher checks the key before it reads the body.
struct BridgeCall {
  std::string operation;                       // exactly as the page named it
  std::string page_url;                        // URL of the page that made the call
  std::map<std::string, std::string> headers;  // lower-case names; the key, the content type
  std::vector<std::uint8_t> body;              // request body, or the whole script message
};

// What the dispatcher makes of a BridgeCall for the operation's handler.
struct InvokeRequest {
  std::string operation;
  std::string page_url;
  std::string window_label = "main";
  std::string webview_label = "main";
  // Arguments of an ordinary call: a JSON object (empty object when none were sent).
  nlohmann::json args = nlohmann::json::object();
  // Set instead of `args` for a raw-body call (writeBinaryFile).
  std::optional<std::vector<std::uint8_t>> raw_body;
  // Request headers with lower-case names (e.g. "path", "options").
  std::map<std::string, std::string> headers;
  // The calling page's resource table; lives as long as the web view.
  std::shared_ptr<ResourceTable> resources;
  // Sends channel messages back to the calling page (thread-safe).
  std::shared_ptr<ChannelSink> channels;
};

// Answers a call exactly once, from any thread. Later calls are ignored.
// Destroying an unanswered responder answers nothing: the page's promise stays pending,
// which only happens for a call the gate drops on purpose.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string json_or_error)>;
  Responder() = default;
  explicit Responder(Sink sink);
  void resolve(const nlohmann::json& value) const;
  void resolve_null() const { resolve(nullptr); }
  void reject(std::string message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

using Handler = std::function<void(InvokeRequest, Responder)>;

}  // namespace velumo::bridge
