#pragma once
// The web view's requests to the app-local origin (WebResourceRequested), answered through
// the pure translation of resource_translation.h: the page's files from the asset handler at
// once; raw-body bridge calls once their body is read (off the main thread) and the
// dispatcher answered, holding the event's deferral meanwhile. A call the dispatcher drops
// (a wrong key) stays unanswered, as on every transport, until its page goes. Every request
// that reaches the handler gets an answer of the host's: none goes on to the network, where
// another program could listen on the .localhost name. Main thread.
#include <webview2_mingw.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_handler.h"
#include "backends/windows/shell/com_handler.h"
#include "backends/windows/shell/resource_translation.h"
#include "core/result.h"
#include "ports/shell.h"

namespace velumo::platform::win_shell {

// What a request needs from the SDK's request object: method, URI and headers. Fails with
// "cannot read the request: <system's text>".
[[nodiscard]] Result<ResourceRequest> read_resource_request(ICoreWebView2WebResourceRequest* request);

// The SDK's response for `response`, made by `environment`. Fails with "cannot make the
// response: <system's text>", or "cannot make the response: a header holds a line break" for
// headers header_block() refuses.
[[nodiscard]] Result<ComPtr<ICoreWebView2WebResourceResponse>> make_web_response(ICoreWebView2Environment* environment,
                                                                                 const ResourceResponse& response);

struct RequestContext {
  WebOrigins origins;
  std::function<assets::AssetResponse(const std::string& url)> serve_asset;
  std::function<void(bridge::BridgeCall, BridgeReply)> on_bridge_call;
  std::function<std::string()> page_url;  // the view's current document
};

class WebResourceRequests {
 public:
  WebResourceRequests(ComPtr<ICoreWebView2Environment> environment, RequestContext context);
  ~WebResourceRequests();
  WebResourceRequests(const WebResourceRequests&) = delete;
  WebResourceRequests& operator=(const WebResourceRequests&) = delete;

  // Answers one WebResourceRequested event; S_OK unless the event's arguments are unusable.
  HRESULT answer(ICoreWebView2WebResourceRequestedEventArgs* args);

  // The page went: its dropped calls' requests are let go (answered 404, so that nothing of
  // theirs is left waiting in the engine).
  void page_gone();

 private:
  struct Parked;
  void answer_bridge(ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args, ICoreWebView2WebResourceRequest* request,
                     ResourceRequest head);

  ComPtr<ICoreWebView2Environment> environment_;
  RequestContext context_;
  // The requests of dropped calls, until their page goes; replies in flight reach it weakly.
  std::shared_ptr<std::vector<std::shared_ptr<Parked>>> parked_;
};

}  // namespace velumo::platform::win_shell
