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
#include "bridge/page_channels.h"
#include "bridge/registry.h"
#include "bridge/resource_table.h"

namespace velumo::bridge {

// status 200: body is the JSON result; status 400: body is the error text as a JSON string.
struct BridgeAnswer {
  int status = 200;
  std::vector<std::uint8_t> body;
};
using AnswerFn = std::function<void(BridgeAnswer)>;

inline constexpr const char* kKeyHeader = "velumo-key";

// The operation an ipc:// request names: the last segment of its URL's path, percent-decoded.
// Pure; any thread.
[[nodiscard]] std::string operation_from_url(std::string_view url);

// Neither copied nor moved: the gate reads the permission list the dispatcher holds.
class Dispatcher {
 public:
  // Every call's channels go to `channels`.
  Dispatcher(std::string key, std::string app_origin, PermissionList list, OperationRegistry operations,
             std::shared_ptr<ChannelSink> channels);
  // A call's channels go to the page load that made it (page_channels.h); page_gone()
  // starts the next load. `pages` outlives the dispatcher.
  Dispatcher(std::string key, std::string app_origin, PermissionList list, OperationRegistry operations,
             PageChannels& pages);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Main thread. Answers through `answer` exactly once, later and from any thread, or
  // never for a call with a wrong key. The key is checked before the body is parsed; a
  // JSON body (or the "args" of a whole script message, script_message.h) nested deeper
  // than kMaxJsonDepth is refused with "invalid args for command `<op>`: recursion limit
  // exceeded", one that is not JSON with "...: the body is not JSON".
  void dispatch(BridgeCall call, AnswerFn answer);

  // Main thread. The page went away (reload, navigation, exit): release its resources and
  // silence the channels it opened.
  void page_gone();

 private:
  PermissionList list_;
  Gate gate_;
  std::shared_ptr<ChannelSink> channels_;
  PageChannels* pages_ = nullptr;
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  OperationRegistry handlers_;
};

}  // namespace velumo::bridge
