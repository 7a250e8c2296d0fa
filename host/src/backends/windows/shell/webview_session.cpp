/*
 * Ties one web view to the host's callbacks for as long as it is attached. attach() sets features,
 * registers the event handlers, then adds the scripts and navigates; from there the view's events
 * drive the code. Bridge calls come in as resource requests or as web messages, and go out to the
 * same callback with a reply function. Work that can outlive the session reaches the view through
 * a weak pointer to the shared state, and finds either no state or a null view once detach() has
 * run. A page generation in that state keeps a late reply from reaching a newer document.
 */
#include "backends/windows/shell/webview_session.h"

#include <cstdio>
#include <utility>

#include "backends/windows/shell/web_message.h"
#include "backends/windows/shell/webview_scripts.h"
#include "backends/windows/shell/webview_settings.h"
#include "backends/windows/shell/win_main_loop.h"
#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {

struct WebViewSession::Shared {
  // Null before attach() and again after detach(); code that runs late tests this before it
  // touches the view.
  ComPtr<ICoreWebView2> view;
  // Counts the page loads. Call ids are the page's own and start again with every load, so a
  // reply is posted only to the load that made the call.
  std::uint64_t generation = 0;
  EventRegistrationToken request_token{}, message_token{}, navigation_token{}, new_window_token{}, failure_token{};
};

namespace {

Result<void> set_up_failed(HRESULT result) { return fail("cannot set up the web view: " + hresult_text(result)); }

}  // namespace

WebViewSession::WebViewSession(SessionSettings settings)
    : settings_(std::move(settings)), shared_(std::make_shared<Shared>()) {}

WebViewSession::~WebViewSession() { detach(); }

Result<void> WebViewSession::attach(ComPtr<ICoreWebView2Environment> environment, ComPtr<ICoreWebView2> view) {
  ComPtr<ICoreWebView2Settings> features;
  if (HRESULT got = view->get_Settings(features.GetAddressOf()); FAILED(got)) return set_up_failed(got);
  // Done before the first navigation, because WebView2 settings changed later generally wait for
  // the next navigation to take effect.
  auto applied = apply_web_view_features(features.Get());
  if (!applied) return std::unexpected(applied.error());
  for (const std::string& skipped : *applied)
    std::fprintf(stderr, "velumo: this WebView2 runtime cannot set %s; it keeps its default\n", skipped.c_str());

  // Stored before any handler is registered: detach() returns early on a null view, so after a
  // failed step below it could not remove the handlers already added.
  shared_->view = view;
  RequestContext context;
  context.origins = settings_.origins;
  context.serve_asset = settings_.serve_asset;
  context.on_bridge_call = settings_.on_bridge_call;
  // Holds the state weakly, so this callback does not keep the view alive. A detached view or an
  // unreadable source gives an empty string.
  context.page_url = [weak = std::weak_ptr<Shared>(shared_)] {
    auto shared = weak.lock();
    CoString source;
    if (!shared || !shared->view || FAILED(shared->view->get_Source(source.out()))) return std::string();
    return source.utf8();
  };
  requests_ = std::make_unique<WebResourceRequests>(std::move(environment), std::move(context));

  // WebView2 raises WebResourceRequested only for URLs that match a filter; without this one,
  // on_request() would not run for the app's files.
  const std::wstring filter = wide(settings_.origins.app + "/*");
  if (HRESULT added = view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      FAILED(added))
    return set_up_failed(added);
  // Each registration below runs only if the one before it succeeded, so `registered` ends up
  // holding the first failure. The handlers capture plain `this`, which is why the destructor has
  // to remove them through detach().
  HRESULT registered = view->add_WebResourceRequested(
      make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
          [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return on_request(args); })
          .Get(),
      &shared_->request_token);
  if (SUCCEEDED(registered))
    registered = view->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>([this](
                                                                      ICoreWebView2*,
                                                                      ICoreWebView2WebMessageReceivedEventArgs* args) {
          return on_message(args);
        }).Get(),
        &shared_->message_token);
  if (SUCCEEDED(registered))
    registered = view->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>([this](
                                                                      ICoreWebView2*,
                                                                      ICoreWebView2NavigationStartingEventArgs* args) {
          return on_navigation(args);
        }).Get(),
        &shared_->navigation_token);
  if (SUCCEEDED(registered))
    // One window only: links and window.open never open a second one.
    registered = view->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler>([](ICoreWebView2*,
                                                                     ICoreWebView2NewWindowRequestedEventArgs* args) {
          return args->put_Handled(TRUE);
        }).Get(),
        &shared_->new_window_token);
  if (SUCCEEDED(registered))
    registered = view->add_ProcessFailed(
        make_handler<ICoreWebView2ProcessFailedEventHandler>([this](ICoreWebView2*,
                                                                    ICoreWebView2ProcessFailedEventArgs* args) {
          return on_process_failed(args);
        }).Get(),
        &shared_->failure_token);
  if (FAILED(registered)) return set_up_failed(registered);

  std::weak_ptr<Shared> weak = shared_;
  // Runs after attach() has returned, or within it when there is no script to wait for. Locking
  // `weak` comes before any use of `this`, since the session may have been destroyed while a
  // script was being added.
  add_scripts_in_order(view.Get(), settings_.user_scripts, [this, weak](HRESULT added) {
    auto shared = weak.lock();
    if (!shared || !shared->view) return;  // detached meanwhile
    if (FAILED(added)) {
      if (settings_.failed) settings_.failed("cannot add the page scripts: " + hresult_text(added));
      return;
    }
    const std::wstring root = wide(settings_.origins.app + "/");
    if (HRESULT navigated = shared->view->Navigate(root.c_str()); FAILED(navigated)) {
      if (settings_.failed) settings_.failed("cannot open the page: " + hresult_text(navigated));
      return;
    }
    // Means that Navigate() accepted the request, not that the page has loaded.
    if (settings_.ready) settings_.ready();
  });
  return {};
}

void WebViewSession::detach() {
  if (!shared_->view) return;
  // The view is taken out first, so a second detach() returns at once and posted replies find
  // null. The local pointer keeps the view alive for the removals, and requests_ goes last, after
  // the handler that uses it.
  ComPtr<ICoreWebView2> view = std::move(shared_->view);
  view->remove_WebResourceRequested(shared_->request_token);
  view->remove_WebMessageReceived(shared_->message_token);
  view->remove_NavigationStarting(shared_->navigation_token);
  view->remove_NewWindowRequested(shared_->new_window_token);
  view->remove_ProcessFailed(shared_->failure_token);
  requests_.reset();
}

void WebViewSession::send_to_page(std::string json_message) {
  auto send = [weak = std::weak_ptr<Shared>(shared_), json = std::move(json_message)] {
    auto shared = weak.lock();
    if (!shared || !shared->view) return;
    if (HRESULT posted = shared->view->PostWebMessageAsJson(wide(json).c_str()); FAILED(posted))
      std::fprintf(stderr, "velumo: a message to the page was not sent: %s\n", hresult_text(posted).c_str());
  };
  // On the main thread at once: a caller that decided there that the message is still wanted
  // (bridge/page_channels.h) hands it over before another page load can start.
  if (on_main_thread()) {
    send();
  } else {
    post_to_main(std::move(send));
  }
}

HRESULT WebViewSession::on_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
  return requests_ ? requests_->answer(args) : S_OK;
}

HRESULT WebViewSession::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  CoString text;
  // A message that is no string is not the bridge's.
  if (FAILED(args->TryGetWebMessageAsString(text.out()))) return S_OK;
  auto call = web_message_call(text.utf8());
  if (!call) return S_OK;
  CoString source;
  // The page's address is taken from the event, not from the text the page wrote. If it cannot be
  // read, page_url stays as web_message_call() left it.
  if (SUCCEEDED(args->get_Source(source.out()))) call->call.page_url = source.utf8();
  const std::uint64_t id = call->id;
  // The generation is read now, while the calling page is current. A call with id 7 made in
  // generation 1 and answered after a reload finds generation 2 and is dropped, so it cannot
  // settle the new page's own call 7.
  BridgeReply reply = [weak = std::weak_ptr<Shared>(shared_), generation = shared_->generation,
                       id](bridge::BridgeOutcome outcome) {
    auto answer = web_message_reply(id, outcome);
    if (!answer) return;  // a Drop: the call stays pending
    // The reply may be called on another thread, so the view and the generation are looked at only
    // inside the posted task, on the main thread.
    post_to_main([weak, generation, answer = wide(*answer)] {
      auto shared = weak.lock();
      if (!shared || !shared->view || shared->generation != generation) return;
      shared->view->PostWebMessageAsString(answer.c_str());
    });
  };
  settings_.on_bridge_call(std::move(call->call), std::move(reply));
  return S_OK;
}

HRESULT WebViewSession::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  CoString uri;
  // A URI that cannot be read counts as foreign and is cancelled. A cancelled navigation returns
  // before page_gone(), because the current document stays and its pending calls must still be
  // answered.
  if (FAILED(args->get_Uri(uri.out())) || !is_app_url(uri.utf8(), settings_.origins.app)) {
    // The view stays on the app-local origin, so the bridge and the session page are never
    // replaced by another document (a dropped file, a link, location = …).
    return args->put_Cancel(TRUE);
  }
  // The first navigation comes through here too, so the first page runs in generation 1 and
  // on_page_gone is called once before it.
  page_gone();
  return S_OK;
}

HRESULT WebViewSession::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
      kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    // The page is gone with its process; a reload starts it again.
    page_gone();
    // The reload starts a navigation, which calls page_gone() again: the generation may go from 3
    // to 5. Replies compare it only for equality, but on_page_gone must bear being called twice.
    if (shared_->view) shared_->view->Reload();
  } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // No reload here: the owner is told through `failed` instead. Process failures of other kinds
    // leave the page and its calls as they are.
    page_gone();
    if (settings_.failed) settings_.failed("the web view's browser process ended");
  }
  return S_OK;
}

void WebViewSession::page_gone() {
  // Makes the replies to web messages stale; calls that came as resource requests are let go by
  // requests_ in the next step.
  ++shared_->generation;
  if (requests_) requests_->page_gone();
  if (settings_.on_page_gone) settings_.on_page_gone();
}

}  // namespace velumo::platform::win_shell
