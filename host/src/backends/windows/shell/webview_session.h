#pragma once
// The web view once WebView2 has made it: its features, the app-local origin's requests, the
// bridge over its message channel, the page scripts, the navigation policy, messages to the
// page, and the first navigation. Everything that needs no window or runtime of its own, so
// that it runs against test doubles of the SDK's interfaces as it runs against WebView2.
// Main thread, unless a method says otherwise.
#include <webview2_mingw.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_handler.h"
#include "backends/windows/shell/com_handler.h"
#include "backends/windows/shell/resource_translation.h"
#include "backends/windows/shell/webview_requests.h"
#include "core/result.h"
#include "ports/shell.h"

namespace velumo::platform::win_shell {

struct SessionSettings {
  WebOrigins origins;
  std::vector<std::string> user_scripts;  // injected at document start, top frame, in order
  std::function<assets::AssetResponse(const std::string& url)> serve_asset;
  std::function<void(bridge::BridgeCall, BridgeReply)> on_bridge_call;
  std::function<void()> on_page_gone;
  // The view is set up and the first navigation started.
  std::function<void()> ready;
  // Setting the view up failed after attach() returned (a script could not be added):
  // "cannot add the page scripts: <system's text>".
  std::function<void(std::string)> failed;
};

class WebViewSession {
 public:
  explicit WebViewSession(SessionSettings settings);
  ~WebViewSession();
  WebViewSession(const WebViewSession&) = delete;
  WebViewSession& operator=(const WebViewSession&) = delete;

  // Sets `view` up: features, request filter and handlers, message and navigation handlers;
  // then adds the scripts and, once they are in, navigates to the origin's root and calls
  // `ready`. Fails with "cannot set up the web view: <system's text>" (or a feature's text,
  // webview_settings.h) when a step the page needs fails.
  [[nodiscard]] Result<void> attach(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2> view);

  // Hands a JSON message to the page (PostWebMessageAsJson; the bridge script gives it to the
  // page's one receiving function). Any thread: on the main thread at once, from elsewhere
  // through the main loop. A message that is not JSON is not sent (the engine refuses it).
  void send_to_page(std::string json_message);

  // Forgets the view: nothing is answered or sent any more. Before the controller closes.
  void detach();

 private:
  struct Shared;
  HRESULT on_request(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void page_gone();

  SessionSettings settings_;
  // What replies and messages from other threads reach, weakly: the view and the page's
  // generation (a reply to a page that has gone is dropped).
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<WebResourceRequests> requests_;
};

}  // namespace velumo::platform::win_shell
