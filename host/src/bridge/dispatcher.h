#pragma once
// The host's single entry point for bridge calls: runs the gate, reads the call's body as
// its transport says, hands the call to the operation's handler and carries its one
// outcome back. It knows nothing of HTTP: the ipc:// scheme translates at its edge.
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

// Takes a call's one outcome; called once, from any thread (bridge/invoke.h).
using AnswerFn = std::function<void(BridgeOutcome)>;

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

  // Main thread. Answers through `answer` exactly once: Drop at once for a call with a
  // wrong key (nothing runs), an error at once when the gate refuses the call or its body
  // cannot be read, else whatever the handler answers, later and from any thread (never,
  // if the handler lets its responder go unanswered). The key is checked before the body
  // is parsed; JSON arguments (a JsonRequest body, the "args" of a script message,
  // script_message.h) nested deeper than kMaxJsonDepth are refused with "invalid args for
  // command `<op>`: recursion limit exceeded", a body that is not JSON with "...: the body
  // is not JSON".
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
