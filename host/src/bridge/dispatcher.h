#pragma once
// The host's single entry point for bridge calls: decodes the transport, runs the gate,
// hands the call to the operation's handler and carries its one answer back.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/gate.h"
#include "bridge/invoke.h"
#include "bridge/registry.h"
#include "bridge/resource_table.h"

namespace velumo::bridge {

// A call as it arrived over the transport.
struct BridgeCall {
  std::string url;                             // ".../<operation>"
  std::string page_url;
  std::map<std::string, std::string> headers;  // lower-case names
  std::vector<std::uint8_t> body;
};

// status 200: body is the JSON result; status 400: body is the error text as a JSON string.
struct BridgeAnswer {
  int status = 200;
  std::vector<std::uint8_t> body;
};
using AnswerFn = std::function<void(BridgeAnswer)>;

inline constexpr const char* kKeyHeader = "velumo-key";

class Dispatcher {
 public:
  Dispatcher(std::string key, std::string app_origin, PermissionList list, OperationRegistry operations,
             std::shared_ptr<ChannelSink> channels);

  // Main thread. Answers through `answer` exactly once, later and from any thread, or
  // never for a call with a wrong key. The key is checked before the body is parsed; a
  // JSON body (or the "args" of a whole script message, script_message.h) nested deeper
  // than kMaxJsonDepth is refused with "invalid args for command `<op>`: recursion limit
  // exceeded", one that is not JSON with "...: the body is not JSON".
  void dispatch(BridgeCall call, AnswerFn answer);

  // The page went away (reload, navigation, exit): release its resources.
  void page_gone() { resources_->clear(); }
  [[nodiscard]] const std::shared_ptr<ResourceTable>& resources() const { return resources_; }

  // Operation name from the call URL (the last path segment, percent-decoded).
  [[nodiscard]] static std::string operation_from_url(std::string_view url);

 private:
  PermissionList list_;
  Gate gate_;
  std::shared_ptr<ChannelSink> channels_;
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  OperationRegistry handlers_;
};

}  // namespace velumo::bridge
