#include "bridge/dispatcher.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "assets/asset_resolver.h"
#include "core/bounded_json.h"
#include "bridge/script_message.h"

namespace velumo::bridge {
namespace {

// Fills in the handler's arguments from the call's body, as its transport says; the error
// text when the body cannot be read.
std::optional<std::string> read_body(BridgeCall& call, InvokeRequest& request) {
  if (call.transport == Transport::RawRequest) {
    request.raw_body = std::move(call.body);
    return std::nullopt;
  }
  if (call.body.empty()) return std::nullopt;
  // Copying and printing a value recurse once per level, so a body nested thousands of
  // levels deep would overflow the stack in a handler: nesting stops at kMaxJsonDepth.
  const std::string_view text(reinterpret_cast<const char*>(call.body.data()), call.body.size());
  auto parsed = call.transport == Transport::ScriptMessage ? script_message_args(text) : parse_bounded_json(text);
  if (!parsed && parsed.error() == JsonFault::TooDeep)
    return "invalid args for command `" + request.operation + "`: recursion limit exceeded";
  if (!parsed) return "invalid args for command `" + request.operation + "`: the body is not JSON";
  request.args = std::move(*parsed);
  return std::nullopt;
}

}  // namespace

Dispatcher::Dispatcher(std::string key, std::string app_origin, PermissionList list, OperationRegistry operations,
                       std::shared_ptr<ChannelSink> channels)
    : list_(std::move(list)),
      gate_(std::move(key), std::move(app_origin), list_),
      channels_(std::move(channels)),
      handlers_(std::move(operations)) {}

Dispatcher::Dispatcher(std::string key, std::string app_origin, PermissionList list, OperationRegistry operations,
                       PageChannels& pages)
    : Dispatcher(std::move(key), std::move(app_origin), std::move(list), std::move(operations),
                 std::shared_ptr<ChannelSink>()) {
  pages_ = &pages;
}

void Dispatcher::page_gone() {
  resources_->clear();
  if (pages_) pages_->next_page();
}

std::string operation_from_url(std::string_view url) {
  std::size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  std::size_t slash = url.rfind('/');
  return assets::percent_decode_lossy(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

void Dispatcher::dispatch(BridgeCall call, AnswerFn answer) {
  const GateVerdict verdict =
      gate_.check(GateInput{call.key, call.operation, call.page_url, call.window_label, call.webview_label});
  if (verdict.kind == GateVerdict::Kind::Drop) {
    std::fprintf(stderr, "velumo: a bridge call arrived with a wrong bridge key and was dropped\n");
    answer(BridgeOutcome::drop());
    return;
  }
  if (verdict.kind == GateVerdict::Kind::Refuse) {
    answer(BridgeOutcome::error(verdict.error));
    return;
  }
  auto handler = handlers_.find(call.operation);
  if (handler == handlers_.end()) {
    answer(BridgeOutcome::error("Command " + call.operation + " not found"));
    return;
  }

  InvokeRequest request;
  request.operation = std::move(call.operation);
  request.page_url = std::move(call.page_url);
  request.window_label = std::move(call.window_label);
  request.webview_label = std::move(call.webview_label);
  request.headers = std::move(call.headers);
  request.resources = resources_;
  request.channels = pages_ ? pages_->sink_for_current_page() : channels_;
  if (auto unreadable = read_body(call, request)) {
    answer(BridgeOutcome::error(std::move(*unreadable)));
    return;
  }

  Responder responder([answer](bool ok, std::string payload) {
    answer(ok ? BridgeOutcome::ok(std::move(payload)) : BridgeOutcome::error(std::move(payload)));
  });
  // No exception crosses the bridge: a throwing handler answers with its message. This
  // guards the part of a handler that runs here, on the main thread (reading arguments);
  // work a handler sends to a worker has its own guard (bridge/operation_table.h).
  try {
    handler->second.handler(std::move(request), responder);
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("internal error");
  }
}

}  // namespace velumo::bridge
