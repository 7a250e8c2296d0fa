/*
 * Stands in for the WebView2 runtime in shell tests, with plain fields where the runtime would
 * have behaviour. FakeWebView keeps the handlers the shell registers; a test builds one of the
 * argument fakes, invokes the kept handler with it, then reads what the handler left in the fake's
 * public fields. For a resource request, FakeRequestArgs leads to FakeRequest, its headers and
 * their iterator, and the answer comes back as a FakeResponse made by FakeEnvironment. Objects
 * given out through an out-parameter carry a reference for the receiver to release, and strings
 * are fresh copies.
 */
#pragma once
// Test doubles of the WebView2 SDK's interfaces, compiled from the SDK's own headers: what the
// shell's glue calls records what it was given, and what it reads answers what the test set.
// Each fills in only the methods the shell uses; the rest answer E_NOTIMPL (webview2_stubs.h).
#include <wrl/implements.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "webview2_stubs.h"

namespace velumo::platform::win_shell::fakes {

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;

// A string as the SDK hands it out: the receiver frees it with CoTaskMemFree.
inline LPWSTR co_string(std::wstring_view text) {
  // The extra element is for the terminator, because string_view::copy writes none: L"ab" takes
  // three wchar_t, and copy[2] becomes the null.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  return copy;
}

// Every byte of a stream, from its start.
std::vector<std::uint8_t> stream_bytes(IStream* stream);

using WideHeaders = std::vector<std::pair<std::wstring, std::wstring>>;

// Walks its own copy of the headers, so it stays valid after the collection that made it is
// released. Names may repeat; they come out in list order.
class FakeHeadersIterator : public StubHeadersIterator {
 public:
  explicit FakeHeadersIterator(WideHeaders headers) : headers_(std::move(headers)) {}
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    // Covers both an empty list and a walk that has run off the end; the out-parameters are then
    // left unwritten.
    if (at_ >= headers_.size()) return E_INVALIDARG;
    *name = co_string(headers_[at_].first);
    *value = co_string(headers_[at_].second);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    *has = at_ < headers_.size();
    return S_OK;
  }
  // Moves on and reports whether a header is there. With two headers the calls give TRUE, then
  // FALSE, and further calls stay at the end with FALSE.
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
    if (at_ < headers_.size()) ++at_;
    *has = at_ < headers_.size();
    return S_OK;
  }

 private:
  WideHeaders headers_;
  std::size_t at_ = 0;
};

class FakeRequestHeaders : public StubRequestHeaders {
 public:
  explicit FakeRequestHeaders(WideHeaders headers) : headers_(std::move(headers)) {}
  // Each call starts a new walk at the first header. Detach passes the single reference held by
  // Make's ComPtr to the caller.
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) override {
    *iterator = Make<FakeHeadersIterator>(headers_).Detach();
    return S_OK;
  }

 private:
  WideHeaders headers_;
};

class FakeRequest : public StubResourceRequest {
 public:
  // The default null content stands for a request without a body.
  FakeRequest(std::wstring method, std::wstring uri, WideHeaders headers = {}, ComPtr<IStream> content = nullptr)
      : method_(std::move(method)), uri_(std::move(uri)), headers_(std::move(headers)), content_(std::move(content)) {}
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    *method = co_string(method_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    *headers = Make<FakeRequestHeaders>(headers_).Detach();
    return S_OK;
  }
  // Succeeds with a null stream when there is no body. Otherwise the same stream is given out each
  // time, so its read position is shared between callers. Get adds no reference, hence the AddRef
  // for the receiver.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
    *content = content_.Get();
    if (content_) content_->AddRef();
    return S_OK;
  }

 private:
  std::wstring method_, uri_;
  WideHeaders headers_;
  ComPtr<IStream> content_;
};

// Counts completions rather than noting a flag, so a test can tell a deferral completed twice from
// one completed once.
class FakeDeferral : public StubDeferral {
 public:
  HRESULT STDMETHODCALLTYPE Complete() override {
    ++completed;
    return S_OK;
  }
  int completed = 0;
};

// A response as the environment made it.
class FakeResponse : public StubResourceResponse {
 public:
  // Shares the stream but copies both strings, so the caller's buffers may go away after the call.
  // In the initialiser list the names in parentheses are the parameters, which hide the fields of
  // the same name.
  FakeResponse(ComPtr<IStream> content, int status, std::wstring reason, std::wstring headers)
      : content(std::move(content)), status(status), reason(std::move(reason)), headers(std::move(headers)) {}
  ComPtr<IStream> content;
  int status;
  std::wstring reason;
  std::wstring headers;
  [[nodiscard]] std::string body() const;
};

// Makes the responses the shell asks for, or fails on demand through refuse_with.
class FakeEnvironment : public StubEnvironment {
 public:
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override {
    // Tested before anything is made, so a refusal leaves *response unwritten.
    if (FAILED(refuse_with)) return refuse_with;
    ComPtr<FakeResponse> made = Make<FakeResponse>(content, status, reason, headers);
    // The receiver's reference must exist before `made` goes out of scope: the count goes from 1
    // to 2 here and back to 1 on return.
    made->AddRef();
    *response = made.Get();
    return S_OK;
  }
  HRESULT refuse_with = S_OK;
};

// One resource request event: hands the request to the handler and keeps the response and deferral
// for the test. The request must not be null, since get_Request adds a reference unconditionally.
class FakeRequestArgs : public StubResourceRequestedArgs {
 public:
  explicit FakeRequestArgs(ComPtr<FakeRequest> request) : request_(std::move(request)) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = request_.Get();
    request_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // The cast holds only for responses made by FakeEnvironment. `this->` is needed because the
    // parameter hides the field; the assignment adds a reference, so the response outlives the
    // handler's own pointer.
    this->response = static_cast<FakeResponse*>(response);
    ++responses;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
    // The field keeps the object alive for the test's later look at `completed`, while the AddRef
    // below covers the caller. A further call replaces the kept deferral with a new one.
    this->deferral = Make<FakeDeferral>();
    *deferral = this->deferral.Get();
    this->deferral->AddRef();
    return S_OK;
  }
  ComPtr<FakeResponse> response;  // the last one put
  // Lets a test tell a single answer from several, which `response` alone would hide.
  int responses = 0;
  ComPtr<FakeDeferral> deferral;  // made on the first GetDeferral

 private:
  ComPtr<FakeRequest> request_;
};

// A message posted by the page. A missing text means the page posted something other than a
// string; an empty text is still a string and is returned with S_OK.
class FakeWebMessageArgs : public StubWebMessageArgs {
 public:
  FakeWebMessageArgs(std::optional<std::wstring> text, std::wstring source)
      : text_(std::move(text)), source_(std::move(source)) {}
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (!text_) return E_INVALIDARG;  // the page posted no string
    *text = co_string(*text_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = co_string(source_);
    return S_OK;
  }

 private:
  std::optional<std::wstring> text_;
  std::wstring source_;
};

// One navigation about to start; `cancelled` stays FALSE unless the handler calls put_Cancel, and
// the last value put wins.
class FakeNavigationArgs : public StubNavigationStartingArgs {
 public:
  explicit FakeNavigationArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = co_string(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancelled = cancel;
    return S_OK;
  }
  BOOL cancelled = FALSE;

 private:
  std::wstring uri_;
};

// Records only whether the handler claimed the new window request; its address and other
// properties stay unimplemented.
class FakeNewWindowArgs : public StubNewWindowArgs {
 public:
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  BOOL handled = FALSE;
};

class FakeProcessFailedArgs : public StubProcessFailedArgs {
 public:
  explicit FakeProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// The settings object of a runtime whose newest settings interface is ICoreWebView2Settings<newest>
// (1 for the base). Records every feature set, by the property's name.
class FakeSettings : public StubSettings {
 public:
  // `newest` limits what `answers` admits to, not which setters exist on the C++ object.
  explicit FakeSettings(int newest = 9) : newest_(newest) {}
  // A missing key means the property was not put, which differs from an entry holding FALSE. A
  // repeated put overwrites the earlier value.
  std::map<std::string, BOOL> set;
  std::string refuse;  // a property whose put fails with E_ACCESSDENIED

// Defines one recording setter; #Name turns the property into its key.
// VELUMO_FAKE_SETTING(IsScriptEnabled) makes put_IsScriptEnabled, and putting FALSE stores
// set["IsScriptEnabled"] = FALSE. The refusal comes first, so a refused put leaves no entry.
#define VELUMO_FAKE_SETTING(Name)                             \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override { \
    if (refuse == #Name) return E_ACCESSDENIED;               \
    set[#Name] = value;                                       \
    return S_OK;                                              \
  }
  // Setters outside this list keep the stub's E_NOTIMPL and leave no trace in `set`.
  VELUMO_FAKE_SETTING(IsStatusBarEnabled)
  VELUMO_FAKE_SETTING(AreDefaultContextMenusEnabled)
  VELUMO_FAKE_SETTING(AreBrowserAcceleratorKeysEnabled)
  VELUMO_FAKE_SETTING(IsZoomControlEnabled)
  VELUMO_FAKE_SETTING(IsPinchZoomEnabled)
  VELUMO_FAKE_SETTING(IsSwipeNavigationEnabled)
  VELUMO_FAKE_SETTING(AreDevToolsEnabled)
  VELUMO_FAKE_SETTING(IsScriptEnabled)
  VELUMO_FAKE_SETTING(IsGeneralAutofillEnabled)
  VELUMO_FAKE_SETTING(IsNonClientRegionSupportEnabled)
  VELUMO_FAKE_SETTING(IsWebMessageEnabled)
#undef VELUMO_FAKE_SETTING

 protected:
  // Whether an interface is offered: with newest_ at 5, ICoreWebView2Settings5 is and
  // ICoreWebView2Settings6 is not, which lets a test play an older runtime.
  bool answers(REFIID iid) override;

 private:
  int newest_;
};

// The view: records what the shell registers, adds, navigates and posts; the test raises the
// events through the handlers it keeps.
class FakeWebView : public StubCoreWebView2 {
 public:
  // The default settings object answers up to version 9; a test passes its own to play an older
  // runtime or refuse a property.
  explicit FakeWebView(ComPtr<FakeSettings> settings = Make<FakeSettings>()) : settings(std::move(settings)) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** value) override {
    *value = settings.Get();
    settings->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
    *uri = co_string(source);
    return S_OK;
  }
  // Only records the address: `source` does not change and navigation_starting is not invoked, so
  // a test does both itself where it needs them.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    navigations.emplace_back(uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++reloads;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    filters.emplace_back(uri, context);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return keep(resource_requested, handler, token);
  }
  // The token is ignored, because each event has one slot; whatever handler is there is released.
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override {
    return drop(resource_requested);
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return keep(message_received, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
    return drop(message_received);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return keep(navigation_starting, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
    return drop(navigation_starting);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return keep(new_window_requested, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override {
    return drop(new_window_requested);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return keep(process_failed, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override { return drop(process_failed); }

  // Each script is recorded; its completion waits in `script_completions` until the test
  // calls complete_scripts(), unless `scripts_complete_at_once`.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    // Comes before the recording, so a refused script appears in neither `scripts` nor
    // `script_completions` and its handler is not called.
    if (FAILED(refuse_scripts)) return refuse_scripts;
    scripts.emplace_back(script);
    // The handler runs inside this call, before the shell has seen the return value, and its own
    // result becomes that value.
    if (scripts_complete_at_once) return handler->Invoke(S_OK, L"id");
    script_completions.emplace_back(handler);
    return S_OK;
  }
  // Answers the scripts' completions waiting now (not those of scripts added meanwhile).
  void complete_scripts(HRESULT result = S_OK) {
    // Emptying the field before any handler runs sends scripts added by a handler into a fresh
    // list, so the loop below is not disturbed by them.
    auto waiting = std::move(script_completions);
    script_completions.clear();
    for (auto& handler : waiting) handler->Invoke(result, L"id");
  }

  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    json_posts.emplace_back(json);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    string_posts.emplace_back(text);
    return S_OK;
  }

  ComPtr<FakeSettings> settings;
  std::wstring source = L"http://velumo.localhost/";
  std::vector<std::wstring> navigations;
  int reloads = 0;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
  // The handler slots are null before registration and after removal; a test must have a
  // registered handler before it invokes one.
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> resource_requested;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> message_received;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed;
  std::vector<std::wstring> scripts;
  std::vector<ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>> script_completions;
  // Set to false to test what the shell does while its scripts are still pending.
  bool scripts_complete_at_once = true;
  HRESULT refuse_scripts = S_OK;
  std::vector<std::wstring> json_posts;
  std::vector<std::wstring> string_posts;

 private:
  // Shared by the add_ methods. Assigning to the slot adds a reference and releases an earlier
  // handler, so a second registration replaces the first. Tokens count up across events, the first
  // being 1, so none of them is zero.
  template <typename Handler>
  HRESULT keep(ComPtr<Handler>& slot, Handler* handler, EventRegistrationToken* token) {
    slot = handler;
    token->value = ++tokens_;
    return S_OK;
  }
  template <typename Handler>
  HRESULT drop(ComPtr<Handler>& slot) {
    slot.Reset();
    return S_OK;
  }
  __int64 tokens_ = 0;
};

}  // namespace velumo::platform::win_shell::fakes
