/*
 * Supplies bases that make a test double a complete COM class while refusing each call it does not
 * override. The bodies hold no state, write no out-parameter, keep no pointer and invoke no
 * handler; they only return E_NOTIMPL, a failing HRESULT. A call a test did not foresee therefore
 * shows up as a failure in the code under test, not as a false success. The fakes in
 * webview2_doubles.h derive from these classes and replace single methods. Parameters keep their
 * names for the reader, which is why the unused-parameter warning is switched off between the push
 * and the pop.
 */
#pragma once
// Test doubles' bases for the WebView2 SDK's interfaces the shell uses: each implements every
// method of its interface (and the interfaces it extends) with E_NOTIMPL, so that a double
// overrides only what its test needs. The method lists were taken from the SDK's WebView2.h;
// a COM interface never changes once published (new methods come as new interfaces), so
// they stay right for any later SDK. Reference counting and QueryInterface come from
// ComObject (com_object.h).
#include "com_object.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace velumo::platform::win_shell::fakes {

// ICoreWebView2, every method E_NOTIMPL.
class StubCoreWebView2 : public ComObject<ICoreWebView2> {
 public:
  // ICoreWebView2
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings **settings) override { return E_NOTIMPL; }
  // No string is allocated on this path, so the caller has nothing to free after the failure.
  // FakeWebView overrides it with its `source` field.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR *uri) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override { return E_NOTIMPL; }
  // FakeWebView overrides Navigate but not this, so loading a page from an HTML string fails there
  // and leaves no entry in `navigations`.
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) override { return E_NOTIMPL; }
  // The add_ methods in this class share one contract: the handler is neither stored nor given a
  // reference, and the token is not written. After the failure the caller holds no registration
  // and has no token to give to the matching remove_ method.
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler *eventHandler,
                                                   EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  // Fails for any token, since no registration can exist at this level. A double that overrides an
  // add_ method needs the matching remove_ as well if the code under test unregisters.
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override { return E_NOTIMPL; }
  // FakeWebView keeps handlers for five events: navigation starting, new window requested, process
  // failed, web message received and web resource requested. Registration for this event, like the
  // others outside those five, is still refused there.
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler *eventHandler,
                                               EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler *eventHandler,
                                              EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler *eventHandler,
                                               EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken token) override { return E_NOTIMPL; }
  // FakeWebView leaves this refused, so code that waits for a page to finish loading cannot be
  // driven through that double; it would need a slot for this handler first.
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler *eventHandler,
                                                    EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override { return E_NOTIMPL; }
  // Takes the same handler type as add_NavigationStarting but is a separate method, so overriding
  // one leaves the other refused. FakeWebView accepts the top-level registration only.
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler *eventHandler,
                                                        EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(ICoreWebView2NavigationCompletedEventHandler *eventHandler,
                                                         EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken token) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler *eventHandler,
                                                    EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken token) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler *eventHandler,
                                                    EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override { return E_NOTIMPL; }
  // FakeWebView overrides this and its remove_ partner; a test then raises the event with a
  // FakeProcessFailedArgs carrying the kind of failure.
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler *eventHandler,
                                              EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override { return E_NOTIMPL; }
  // The completion handler is not invoked, so the return value is the only signal. A caller that
  // counts outstanding scripts must not count this one, or it would wait for a completion that
  // does not come.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler *handler) override {
    return E_NOTIMPL;
  }
  // The id to pass is the one given to the completion handler. FakeWebView gives the same id,
  // L"id", for every script and leaves removal refused, so scripts cannot be told apart by id
  // there.
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override { return E_NOTIMPL; }
  // As with adding a script, a refusal comes without a completion. FakeWebView does not override
  // this, so its `scripts` list holds only scripts added for document creation, not scripts run on
  // the current page.
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                          ICoreWebView2ExecuteScriptCompletedHandler *handler) override {
    return E_NOTIMPL;
  }
  // Nothing is written to imageStream and its position does not move, so a caller still has the
  // stream as it passed it.
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream *imageStream,
                                           ICoreWebView2CapturePreviewCompletedHandler *handler) override {
    return E_NOTIMPL;
  }
  // In C++ (void) and () are the same empty parameter list, so the Reload() in FakeWebView
  // overrides this one.
  HRESULT STDMETHODCALLTYPE Reload(void) override { return E_NOTIMPL; }
  // The two post methods reach the page differently: this one's text is parsed as JSON first,
  // while PostWebMessageAsString delivers the text itself. FakeWebView records them apart, in
  // json_posts and string_posts, so a test can tell which was used.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) override { return E_NOTIMPL; }
  // Overridden by FakeWebView; a test delivers a message by invoking the kept handler with a
  // FakeWebMessageArgs.
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler *handler,
                                                   EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override { return E_NOTIMPL; }
  // The handler is not called here either, so no protocol result follows the failed return.
  HRESULT STDMETHODCALLTYPE
  CallDevToolsProtocolMethod(LPCWSTR methodName, LPCWSTR parametersAsJson,
                             ICoreWebView2CallDevToolsProtocolMethodCompletedHandler *handler) override {
    return E_NOTIMPL;
  }
  // Plain values are left unwritten just as pointers are. A caller that skips the HRESULT reads
  // whatever its variable held before, not a zero supplied by the stub.
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32 *value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL *canGoBack) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL *canGoForward) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack(void) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward(void) override { return E_NOTIMPL; }
  // The receiver pointer is not set to null on failure; a caller that wants null must initialise
  // it.
  HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver **receiver) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop(void) override { return E_NOTIMPL; }
  // FakeWebView keeps this handler, and FakeNewWindowArgs then shows whether the handler marked
  // the request as handled.
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler *eventHandler,
                                                   EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler *eventHandler,
                                                     EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR *title) override { return E_NOTIMPL; }
  // Objects are not exposed to script on this path, and the VARIANT stays wholly with the caller,
  // whose job it remains to clear it.
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT *object) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow(void) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler *eventHandler, EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL *containsFullScreenElement) override {
    return E_NOTIMPL;
  }
  // Registering the handler is half of intercepting requests: the runtime raises the event only
  // for addresses and contexts matched by a filter from AddWebResourceRequestedFilter. FakeWebView
  // records the two halves separately, so a test can check both.
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler *eventHandler,
                                                     EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override { return E_NOTIMPL; }
  // The const on these by-value parameters is not part of the function's type. The version in
  // FakeWebView, written without it, therefore still overrides this method.
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) override {
    return E_NOTIMPL;
  }
  // FakeWebView does not override the removal, so code that takes a filter away gets a failure
  // there and the entry stays in `filters`.
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler *eventHandler,
                                                     EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override { return E_NOTIMPL; }
};

// ICoreWebView2Environment, every method E_NOTIMPL.
class StubEnvironment : public ComObject<ICoreWebView2Environment> {
 public:
  // ICoreWebView2Environment
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler *handler) override {
    return E_NOTIMPL;
  }
  // Neither takes a reference to the content nor writes *response, so the caller must not release
  // what its pointer holds. This is the one environment method that FakeEnvironment overrides.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream *content, int statusCode, LPCWSTR reasonPhrase,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse **response) override {
    return E_NOTIMPL;
  }
  // Stays refused on FakeEnvironment, so code that asks for the runtime's version takes its
  // failure path in tests that use that double.
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR *versionInfo) override { return E_NOTIMPL; }
  // FakeEnvironment has no slot for this handler, so a test cannot raise a runtime update through
  // it.
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler *eventHandler, EventRegistrationToken *token) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken token) override {
    return E_NOTIMPL;
  }
};

// ICoreWebView2WebResourceRequestedEventArgs, every method E_NOTIMPL.
class StubResourceRequestedArgs : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  // ICoreWebView2WebResourceRequestedEventArgs
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest **request) override { return E_NOTIMPL; }
  // FakeRequestArgs overrides put_Response but not this getter. Code under test that reads its
  // response back gets a failure, while the test itself looks at the `response` field.
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse **response) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse *response) override { return E_NOTIMPL; }
  // Without a deferral the event is over when the handler returns, so the response has to be put
  // before then. FakeRequestArgs overrides this and keeps the deferral, letting a test check that
  // a late answer completes it.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral **deferral) override { return E_NOTIMPL; }
  // Not overridden by FakeRequestArgs, so a handler that sorts requests by context cannot learn it
  // there; the context a test can see is the one given with the filter.
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT *context) override {
    return E_NOTIMPL;
  }
};

// ICoreWebView2WebResourceRequest, every method E_NOTIMPL.
class StubResourceRequest : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  // ICoreWebView2WebResourceRequest
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR *uri) override { return E_NOTIMPL; }
  // FakeRequest overrides the four getters and none of the setters, so a request cannot be altered
  // through the interface while a test runs.
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR *method) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override { return E_NOTIMPL; }
  // A failure here is not the same as having no body: FakeRequest reports a missing body as S_OK
  // with a null stream, and code under test has to handle both results.
  HRESULT STDMETHODCALLTYPE get_Content(IStream **content) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream *content) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders **headers) override { return E_NOTIMPL; }
};

// ICoreWebView2HttpRequestHeaders, every method E_NOTIMPL.
class StubRequestHeaders : public ComObject<ICoreWebView2HttpRequestHeaders> {
 public:
  // ICoreWebView2HttpRequestHeaders
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR *value) override { return E_NOTIMPL; }
  // Returns the same iterator type as GetIterator but limited to one name. FakeRequestHeaders
  // overrides only GetIterator, so lookups by name, here and in GetHeader and Contains, fail on
  // that double even for a header it holds.
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator **value) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL *value) override { return E_NOTIMPL; }
  // Changing headers is refused on FakeRequestHeaders too, so the list given to its constructor
  // stays as it was.
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator **value) override {
    return E_NOTIMPL;
  }
};

// ICoreWebView2HttpHeadersCollectionIterator, every method E_NOTIMPL.
class StubHeadersIterator : public ComObject<ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  // ICoreWebView2HttpHeadersCollectionIterator
  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR *name, LPWSTR *value) override { return E_NOTIMPL; }
  // A loop over the headers has to test the HRESULT as well as the flag. The flag is not written
  // here, so one that was TRUE beforehand stays TRUE and the loop would not end.
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL *hasCurrent) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL *hasNext) override { return E_NOTIMPL; }
};

// ICoreWebView2WebResourceResponse, every method E_NOTIMPL.
class StubResourceResponse : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  // ICoreWebView2WebResourceResponse
  HRESULT STDMETHODCALLTYPE get_Content(IStream **content) override { return E_NOTIMPL; }
  // FakeResponse overrides none of this class's methods. Its content, status, reason and headers
  // are public fields filled by the constructor, so a test reads those, and code that tries to
  // change a finished response gets a failure.
  HRESULT STDMETHODCALLTYPE put_Content(IStream *content) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders **headers) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int *statusCode) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int statusCode) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR *reasonPhrase) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reasonPhrase) override { return E_NOTIMPL; }
};

// ICoreWebView2Deferral, every method E_NOTIMPL.
class StubDeferral : public ComObject<ICoreWebView2Deferral> {
 public:
  // ICoreWebView2Deferral
  HRESULT STDMETHODCALLTYPE Complete(void) override { return E_NOTIMPL; }
};

// ICoreWebView2WebMessageReceivedEventArgs, every method E_NOTIMPL.
class StubWebMessageArgs : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // ICoreWebView2WebMessageReceivedEventArgs
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR *value) override { return E_NOTIMPL; }
  // FakeWebMessageArgs answers only the string form and the source, so code that turns to the JSON
  // form after TryGetWebMessageAsString fails is refused a second time.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR *value) override { return E_NOTIMPL; }
  // This failure differs from the E_INVALIDARG that FakeWebMessageArgs returns when the page
  // posted something other than a string. Code that tests only FAILED treats the two alike.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR *value) override { return E_NOTIMPL; }
};

// ICoreWebView2NavigationStartingEventArgs, every method E_NOTIMPL.
class StubNavigationStartingArgs : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  // ICoreWebView2NavigationStartingEventArgs
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR *uri) override { return E_NOTIMPL; }
  // FakeNavigationArgs overrides get_Uri and put_Cancel alone, so a handler there can judge a
  // navigation by its address but not by who started it or whether it was redirected.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL *isUserInitiated) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL *isRedirected) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders **requestHeaders) override {
    return E_NOTIMPL;
  }
  // Still refused on FakeNavigationArgs, although put_Cancel is recorded; the outcome is read from
  // the `cancelled` field instead.
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL *cancel) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64 *navigationId) override { return E_NOTIMPL; }
};

// ICoreWebView2NewWindowRequestedEventArgs, every method E_NOTIMPL.
class StubNewWindowArgs : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  // ICoreWebView2NewWindowRequestedEventArgs
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR *uri) override { return E_NOTIMPL; }
  // Takes no reference to the view passed in, so its lifetime is unchanged by the call.
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2 *newWindow) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2 **newWindow) override { return E_NOTIMPL; }
  // The only method FakeNewWindowArgs overrides. A handler tested with that double can mark the
  // request as handled, but its get_Uri fails, so no target address is available to it.
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL *handled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL *isUserInitiated) override { return E_NOTIMPL; }
  // Refused on FakeNewWindowArgs as well, so a handler has to decide before it returns.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral **deferral) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures **value) override { return E_NOTIMPL; }
};

// ICoreWebView2ProcessFailedEventArgs, every method E_NOTIMPL.
class StubProcessFailedArgs : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  // ICoreWebView2ProcessFailedEventArgs
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND *value) override {
    // The kind is left unwritten. Zero is itself a valid kind, the exit of the browser process, so
    // a caller that ignored this failure could act on a zeroed variable as if it were a real
    // report.
    return E_NOTIMPL;
  }
};

// ICoreWebView2Settings9, every method E_NOTIMPL.
class StubSettings : public ComObject<ICoreWebView2Settings9, ICoreWebView2Settings, ICoreWebView2Settings2,
                                      ICoreWebView2Settings3, ICoreWebView2Settings4, ICoreWebView2Settings5,
                                      ICoreWebView2Settings6, ICoreWebView2Settings7, ICoreWebView2Settings8> {
 public:
  // ICoreWebView2Settings
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL *isScriptEnabled) override { return E_NOTIMPL; }
  // The settings interfaces extend one another in a chain, so one object carries the methods of
  // all nine. Which of them a caller may reach by QueryInterface is a separate matter, settled by
  // `answers` in FakeSettings.
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) override { return E_NOTIMPL; }
  // FakeSettings overrides setters only, so reading any property back through the interface fails;
  // its `set` map is where a test finds the values.
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL *isWebMessageEnabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL *areDefaultScriptDialogsEnabled) override {
    return E_NOTIMPL;
  }
  // Not among the setters FakeSettings records, so the call fails and leaves no entry in `set`.
  // The same goes for put_AreHostObjectsAllowed and put_IsBuiltInErrorPageEnabled. Code that
  // starts using one of them needs a line in the macro list first.
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL *isStatusBarEnabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL *areDevToolsEnabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL *enabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL *allowed) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL *enabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL *enabled) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL enabled) override { return E_NOTIMPL; }
  // ICoreWebView2Settings2
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR *value) override { return E_NOTIMPL; }
  // Takes a string, so it cannot be added to FakeSettings through the macro, whose setters take a
  // BOOL; it would need an override written out.
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override { return E_NOTIMPL; }
  // ICoreWebView2Settings3
  HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL *value) override { return E_NOTIMPL; }
  // Belongs to version 3, so a caller holding only the base interface must query for it first.
  // FakeSettings(2) answers false for that version, which tests the path where the property is
  // missing.
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override { return E_NOTIMPL; }
  // ICoreWebView2Settings4
  HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL *value) override { return E_NOTIMPL; }
  // Shares its interface with the autofill setter below, yet FakeSettings records only that one. A
  // successful query for version 4 thus does not mean that both puts succeed.
  HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL *value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) override { return E_NOTIMPL; }
  // ICoreWebView2Settings5
  HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL *value) override { return E_NOTIMPL; }
  // Recorded by FakeSettings and reached through version 5, unlike put_IsZoomControlEnabled, which
  // is on the base interface. A runtime at version 4 therefore accepts the one and does not offer
  // the other.
  HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) override { return E_NOTIMPL; }
  // ICoreWebView2Settings6
  HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL *value) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) override { return E_NOTIMPL; }
  // ICoreWebView2Settings7
  HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS *value) override {
    return E_NOTIMPL;
  }
  // The value is a set of flags, not a BOOL, so it too falls outside the macro in FakeSettings.
  HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(COREWEBVIEW2_PDF_TOOLBAR_ITEMS value) override {
    return E_NOTIMPL;
  }
  // ICoreWebView2Settings8
  HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL *value) override { return E_NOTIMPL; }
  // Refused on FakeSettings even when version 8 is offered, so a test sees the failed put but no
  // entry for it.
  HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL value) override { return E_NOTIMPL; }
  // ICoreWebView2Settings9
  HRESULT STDMETHODCALLTYPE get_IsNonClientRegionSupportEnabled(BOOL *value) override { return E_NOTIMPL; }
  // The highest version `answers` knows: only a FakeSettings made with 9 or more, 9 being the
  // default, offers this interface. With 8 the query fails while the older properties can still be
  // set.
  HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL value) override { return E_NOTIMPL; }
};

}  // namespace velumo::platform::win_shell::fakes

#pragma GCC diagnostic pop
