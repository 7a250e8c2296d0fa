/*
 * Answers the web requests the engine hands over. answer() reads and routes a request and responds
 * at once, except for a bridge call: answer_bridge takes a deferral, has the body read, and
 * dispatches the call on the main thread. A Parked holds what the late answer needs and is shared
 * by the callbacks on that path. A dropped call waits in parked_ until page_gone() answers it with
 * 404. The callbacks hold that list weakly, so it also tells them whether this object still
 * exists.
 */
#include "backends/windows/shell/webview_requests.h"

#include <shlwapi.h>

#include <cstdio>

#include "backends/windows/shell/main_thread_owned.h"
#include "backends/windows/shell/stream_reader.h"
#include "backends/windows/shell/win_main_loop.h"
#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {

// A bridge call's request while the call is under way: answered once, on the main thread.
// One that no answer reached (a handler that let its responder go) is answered with an
// error when the last reference goes, so that the engine never waits on it forever.
struct WebResourceRequests::Parked {
  // The environment makes the response, the args receive it, and the deferral keeps the request
  // open until then.
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args;
  ComPtr<ICoreWebView2Deferral> deferral;
  // A copy, so an answer can still be made after the WebResourceRequests is gone.
  std::string origin;
  bool answered = false;

  void respond(const ResourceResponse& response) {
    if (answered) return;
    // Set before the response is made, so a failure below still counts as the one answer and the
    // destructor does not try again.
    answered = true;
    auto made = make_web_response(environment.Get(), response);
    if (made) {
      args->put_Response(made->Get());
    } else {
      std::fprintf(stderr, "velumo: %s\n", made.error().message.c_str());
    }
    // Runs even when no response could be made, because the engine holds the request until the
    // deferral completes.
    deferral->Complete();
  }
  Parked(ComPtr<ICoreWebView2Environment> e, ComPtr<ICoreWebView2WebResourceRequestedEventArgs> a,
         ComPtr<ICoreWebView2Deferral> d, std::string o)
      : environment(std::move(e)), args(std::move(a)), deferral(std::move(d)), origin(std::move(o)) {}
  // Needed because the declared destructor suppresses the implicit move. A moved-from object has a
  // null deferral, which the destructor tests so that it does not answer for the new owner.
  Parked(Parked&&) = default;
  ~Parked() {
    if (deferral && !answered)
      respond(outcome_response(bridge::BridgeOutcome::error("the call was left unanswered"), origin));
  }
};

Result<ResourceRequest> read_resource_request(ICoreWebView2WebResourceRequest* request) {
  auto failed = [](HRESULT result) { return fail("cannot read the request: " + hresult_text(result)); };
  ResourceRequest read;
  CoString text;
  if (HRESULT got = request->get_Method(text.out()); FAILED(got)) return failed(got);
  read.method = text.utf8();
  if (HRESULT got = request->get_Uri(text.out()); FAILED(got)) return failed(got);
  read.uri = text.utf8();
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  if (HRESULT got = request->get_Headers(headers.GetAddressOf()); FAILED(got)) return failed(got);
  ComPtr<ICoreWebView2HttpHeadersCollectionIterator> each;
  if (HRESULT got = headers->GetIterator(each.GetAddressOf()); FAILED(got)) return failed(got);
  BOOL has = FALSE;
  if (HRESULT got = each->get_HasCurrentHeader(&has); FAILED(got)) return failed(got);
  // The iterator starts on the first header, and MoveNext updates `has`; a request without headers
  // skips the loop.
  while (has) {
    CoString name, value;
    if (HRESULT got = each->GetCurrentHeader(name.out(), value.out()); FAILED(got)) return failed(got);
    read.headers.emplace_back(name.utf8(), value.utf8());
    if (HRESULT got = each->MoveNext(&has); FAILED(got)) return failed(got);
  }
  return read;
}

Result<ComPtr<ICoreWebView2WebResourceResponse>> make_web_response(ICoreWebView2Environment* environment,
                                                                   const ResourceResponse& response) {
  auto block = header_block(response.headers);
  if (!block) return fail("cannot make the response: a header holds a line break");
  ComPtr<IStream> content;
  // An empty body leaves `content` null, which makes a response without content.
  if (!response.body.empty()) {
    // SHCreateMemStream copies the bytes; the stream is ours (one reference).
    *content.GetAddressOf() = SHCreateMemStream(response.body.data(), static_cast<UINT>(response.body.size()));
    if (!content) return fail("cannot make the response: " + hresult_text(E_OUTOFMEMORY));
  }
  ComPtr<ICoreWebView2WebResourceResponse> made;
  const HRESULT created = environment->CreateWebResourceResponse(
      content.Get(), response.status, wide(response.reason).c_str(), wide(*block).c_str(), made.GetAddressOf());
  if (FAILED(created)) return fail("cannot make the response: " + hresult_text(created));
  return made;
}

WebResourceRequests::WebResourceRequests(ComPtr<ICoreWebView2Environment> environment, RequestContext context)
    : environment_(std::move(environment)),
      context_(std::move(context)),
      parked_(std::make_shared<std::vector<std::shared_ptr<Parked>>>()) {}

// Calls waiting in the list get their 404 while it still exists. Calls still with a handler keep
// their own Parked and can be answered later.
WebResourceRequests::~WebResourceRequests() { page_gone(); }

void WebResourceRequests::page_gone() {
  // The list is emptied before the first answer, so a call parked meanwhile would not disturb the
  // loop.
  auto parked = std::move(*parked_);
  parked_->clear();
  for (auto& call : parked) call->respond(not_found_response());
}

HRESULT WebResourceRequests::answer(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (!args || FAILED(args->get_Request(request.GetAddressOf())) || !request) return E_INVALIDARG;
  auto head = read_resource_request(request.Get());
  ResourceResponse response;
  if (!head) {
    std::fprintf(stderr, "velumo: %s\n", head.error().message.c_str());
    // A request that cannot be read has no route, so it gets the same 400 with a JSON error as a
    // failed bridge call.
    response = outcome_response(bridge::BridgeOutcome::error(head.error().message), context_.origins.app);
  } else {
    switch (route_request(*head, context_.origins)) {
      case RequestRoute::Asset: response = asset_response(context_.serve_asset(head->uri)); break;
      // Returns without a response here, since answer_bridge either puts one itself or leaves it
      // to the deferral.
      case RequestRoute::Bridge: answer_bridge(args, request.Get(), std::move(*head)); return S_OK;
      case RequestRoute::WrongMethod: response = wrong_method_response(context_.origins.app); break;
      case RequestRoute::Foreign: response = not_found_response(); break;
    }
  }
  auto made = make_web_response(environment_.Get(), response);
  if (!made) {
    std::fprintf(stderr, "velumo: %s\n", made.error().message.c_str());
    // A second try with a small fixed response, for instance when an asset's header was refused.
    // If that fails too, S_OK goes back with no response set.
    made = make_web_response(environment_.Get(), not_found_response());
  }
  return made ? args->put_Response(made->Get()) : S_OK;
}

// `args` comes as a counted pointer because it must outlive the event; `request` is borrowed and
// used only before this returns.
void WebResourceRequests::answer_bridge(ComPtr<ICoreWebView2WebResourceRequestedEventArgs> args,
                                        ICoreWebView2WebResourceRequest* request, ResourceRequest head) {
  ComPtr<ICoreWebView2Deferral> deferral;
  // Without a deferral the answer must be in place when the event handler returns, so the error is
  // put at once.
  if (FAILED(args->GetDeferral(deferral.GetAddressOf())) || !deferral) {
    auto made = make_web_response(
        environment_.Get(),
        outcome_response(bridge::BridgeOutcome::error("cannot defer the request"), context_.origins.app));
    if (made) args->put_Response(made->Get());
    return;
  }
  // From here the deferral belongs to `pending`: if a later path lets go of it unanswered, its
  // destructor still completes the request.
  auto pending = main_thread_owned(Parked(environment_, std::move(args), std::move(deferral), context_.origins.app));
  ComPtr<IStream> body;
  request->get_Content(body.GetAddressOf());

  // Once the body is here (main thread): the call, and its answer through the main loop.
  std::weak_ptr<std::vector<std::shared_ptr<Parked>>> parked = parked_;
  // `this` is a plain pointer. It is valid in the direct call below because the method is still
  // running, and after the read because of the expired() test.
  auto dispatch = [this, pending, parked, head = std::move(head)](Result<std::vector<std::uint8_t>> bytes) mutable {
    if (!bytes)
      return pending->respond(outcome_response(bridge::BridgeOutcome::error(bytes.error().message), pending->origin));
    // Holds `pending` and the weak list but not `this`, so a handler may reply after the object is
    // gone. A Drop that finds no list then releases `pending`, whose destructor answers with an
    // error.
    BridgeReply reply = [pending, parked](bridge::BridgeOutcome outcome) {
      post_to_main([pending, parked, outcome = std::move(outcome)] {
        if (outcome.kind != bridge::BridgeOutcome::Kind::Drop)
          return pending->respond(outcome_response(outcome, pending->origin));
        // No answer for a wrong key: the request waits until its page goes.
        if (auto list = parked.lock()) list->push_back(pending);
      });
    };
    // The page's URL is asked for now, after the body has been read, and not when the request came
    // in.
    context_.on_bridge_call(bridge_call(head, std::move(*bytes), context_.page_url()), std::move(reply));
  };
  // With no content stream the call goes on at once with an empty body, and no thread is started.
  if (!body) return dispatch(std::vector<std::uint8_t>{});
  // The reading thread hands the bytes back through the main loop, where this object may be
  // gone (the window closed meanwhile): then nothing is dispatched.
  read_stream_off_main(std::move(body),
                       [dispatch = std::move(dispatch), parked](Result<std::vector<std::uint8_t>> bytes) mutable {
                         // parked_ is the lasting owner of the list, so expiry means this object
                         // was destroyed. Returning here lets `pending` go, and its destructor
                         // gives the answer.
                         if (parked.expired()) return;
                         dispatch(std::move(bytes));
                       });
}

}  // namespace velumo::platform::win_shell
