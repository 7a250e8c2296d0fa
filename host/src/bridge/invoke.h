#pragma once
// A bridge call as a transport hands it over, its outcome as the transport hands it back,
// the call as services see it, and the one-shot responder they answer with.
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

// How a call reached the host, which says what its body holds.
enum class Transport {
  ScriptMessage,  // the whole message {key, operation, args}; the arguments are its "args"
  JsonRequest,    // an ipc:// request whose body is the arguments as JSON (no body: none)
  RawRequest,     // an ipc:// request whose body is bytes for the handler (InvokeRequest::raw_body)
};

// One call of the page, as a transport hands it to the dispatcher: an ipc:// request (the
// operation from the last segment of its URL, percent-decoded) or a script message (the
// operation as the message named it). Nothing in it is trusted yet: the dispatcher checks
// the key before it reads the body.
struct BridgeCall {
  Transport transport = Transport::JsonRequest;
  std::string key;                             // the per-launch key presented; empty when none
  std::string operation;                       // exactly as the page named it
  std::string page_url;                        // URL of the page that made the call
  std::string window_label = "main";
  std::string webview_label = "main";
  std::vector<std::uint8_t> body;              // unparsed; what it holds follows `transport`
  // The named texts a raw-body call carries beside its bytes ("path", "options", "rid",
  // "mime"): the page's own ipc:// request headers, lower-case names.
  std::map<std::string, std::string> headers;
};

// The one answer to a BridgeCall, as the dispatcher hands it back to the transport.
struct BridgeOutcome {
  enum class Kind {
    Ok,     // `text` is the result as JSON text
    Error,  // `text` is the error text itself (not JSON)
    Drop,   // no answer at all: the page's call stays pending (a call with a wrong key)
  };
  Kind kind = Kind::Drop;
  std::string text;

  static BridgeOutcome ok(std::string json) { return {Kind::Ok, std::move(json)}; }
  static BridgeOutcome error(std::string text) { return {Kind::Error, std::move(text)}; }
  static BridgeOutcome drop() { return {Kind::Drop, {}}; }
};

// The outcome's value as the page reads it, by either transport: the result's JSON, or the
// error text as a JSON string (bytes that are not UTF-8 become U+FFFD). Empty for Drop.
[[nodiscard]] std::string page_json(const BridgeOutcome& outcome);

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
  // A raw-body call's named texts (BridgeCall::headers: "path", "options", ...).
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
  // `json_text` is the result already as JSON text (the caller made it valid), for answers
  // too large to build as a JSON value first.
  void resolve_text(std::string json_text) const;
  void resolve_null() const { resolve(nullptr); }
  void reject(std::string message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

using Handler = std::function<void(InvokeRequest, Responder)>;

}  // namespace velumo::bridge
