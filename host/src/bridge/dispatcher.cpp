#include "bridge/dispatcher.h"

#include <cstdio>
#include <exception>

#include "assets/asset_resolver.h"
#include "core/bounded_json.h"
#include "bridge/script_message.h"

namespace velumo::bridge {
namespace {

BridgeAnswer error_answer(const std::string& text) {
  const std::string json = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return BridgeAnswer{400, std::vector<std::uint8_t>(json.begin(), json.end())};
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
  InvokeRequest request;
  request.operation = std::move(call.operation);
  request.page_url = std::move(call.page_url);
  request.headers = std::move(call.headers);
  request.resources = resources_;
  request.channels = pages_ ? pages_->sink_for_current_page() : channels_;

  const auto key = request.headers.find(kKeyHeader);
  const GateVerdict verdict = gate_.check(GateInput{key == request.headers.end() ? "" : key->second, request.operation,
                                                    request.page_url, request.window_label, request.webview_label});
  if (verdict.kind == GateVerdict::Kind::Drop) {
    std::fprintf(stderr, "velumo: a bridge call arrived with a wrong bridge key and was dropped\n");
    return;
  }
  if (verdict.kind == GateVerdict::Kind::Refuse) {
    answer(error_answer(verdict.error));
    return;
  }
  auto handler = handlers_.find(request.operation);
  if (handler == handlers_.end()) {
    answer(error_answer("Command " + request.operation + " not found"));
    return;
  }

  const auto type = request.headers.find("content-type");
  if (type != request.headers.end() && type->second.starts_with("application/octet-stream")) {
    request.raw_body = std::move(call.body);
  } else if (!call.body.empty()) {
    // Copying and printing a value recurse once per level, so a body nested thousands of
    // levels deep would overflow the stack in a handler: nesting stops at kMaxJsonDepth.
    const bool message = type != request.headers.end() && type->second == kScriptMessageType;
    const std::string_view text(reinterpret_cast<const char*>(call.body.data()), call.body.size());
    auto parsed = message ? script_message_args(text) : parse_bounded_json(text);
    if (!parsed && parsed.error() == JsonFault::TooDeep) {
      answer(error_answer("invalid args for command `" + request.operation + "`: recursion limit exceeded"));
      return;
    }
    if (!parsed) {
      answer(error_answer("invalid args for command `" + request.operation + "`: the body is not JSON"));
      return;
    }
    request.args = std::move(*parsed);
  }

  Responder responder([answer](bool ok, std::string payload) {
    if (ok)
      answer(BridgeAnswer{200, std::vector<std::uint8_t>(payload.begin(), payload.end())});
    else
      answer(error_answer(payload));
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
