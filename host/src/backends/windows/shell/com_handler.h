#pragma once
// A WebView2 event or completion handler made from a function, and the SDK's out-strings.
// WebView2 calls handlers on the thread that registered them (the main thread), and the
// handler's Invoke arguments are the interface's own, deduced from it:
//   auto handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
//       [](ICoreWebView2* view, ICoreWebView2WebMessageReceivedEventArgs* args) { return S_OK; });
#include <webview2_mingw.h>
#include <wrl/client.h>
#include <wrl/implements.h>

#include <functional>
#include <string>
#include <utility>

#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {

using Microsoft::WRL::ComPtr;

namespace detail {

template <typename Method>
struct InvokeOf;
template <typename Interface, typename... Args>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;
  template <typename Base>
  struct Handler : Base {
    Function function;
    explicit Handler(Function f) : function(std::move(f)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function ? function(args...) : S_OK; }
  };
};

}  // namespace detail

template <typename Interface>
using HandlerFunction = typename detail::InvokeOf<decltype(&Interface::Invoke)>::Function;

// A new handler object (one reference, held by the ComPtr) that calls `function`.
template <typename Interface>
ComPtr<Interface> make_handler(HandlerFunction<Interface> function) {
  using Base = Microsoft::WRL::RuntimeClass<Microsoft::WRL::RuntimeClassFlags<Microsoft::WRL::ClassicCom>, Interface>;
  using Handler = typename detail::InvokeOf<decltype(&Interface::Invoke)>::template Handler<Base>;
  return Microsoft::WRL::Make<Handler>(std::move(function));
}

// A string the SDK hands out (CoTaskMemAlloc'd), freed with CoTaskMemFree.
class CoString {
 public:
  CoString() = default;
  ~CoString() { CoTaskMemFree(text_); }
  CoString(const CoString&) = delete;
  CoString& operator=(const CoString&) = delete;
  LPWSTR* out() {
    CoTaskMemFree(text_);
    text_ = nullptr;
    return &text_;
  }
  [[nodiscard]] std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }
  [[nodiscard]] std::string utf8() const { return narrow(view()); }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace velumo::platform::win_shell
