// The WebView2 SDK's headers with mingw-w64 (through mingw-compat/webview2_mingw.h): COM
// objects of our own built on the RuntimeClass of mingw-compat/wrl/implements.h (event handlers
// as the web view adapter will register them), the SDK's own options class from
// WebView2EnvironmentOptions.h, __uuidof through the generated webview2_uuidof.h, and Microsoft's loader DLL through its import library, run
// under Wine, where no WebView2 runtime exists.
#include <webview2_mingw.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;
using Microsoft::WRL::RuntimeClass;
using Microsoft::WRL::RuntimeClassFlags;

// Counts its calls and its own destruction.
class ResourceRequestedHandler
    : public RuntimeClass<RuntimeClassFlags<Microsoft::WRL::ClassicCom>, ICoreWebView2WebResourceRequestedEventHandler> {
 public:
  ResourceRequestedHandler(int* calls, int* destroyed) : calls_(calls), destroyed_(destroyed) {}
  ~ResourceRequestedHandler() override { ++*destroyed_; }
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) override {
    ++*calls_;
    return args == nullptr ? E_INVALIDARG : S_OK;
  }

 private:
  int* calls_;
  int* destroyed_;
};

// One object behind two unrelated interfaces, as a class handling several events is.
class NavigationHandler : public RuntimeClass<ICoreWebView2NavigationStartingEventHandler,
                                              ICoreWebView2NavigationCompletedEventHandler> {
 public:
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) override {
    return S_FALSE;
  }
};

ULONG references(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST(WebView2Headers, UuidofMatchesTheSdksIids) {
  EXPECT_TRUE(IsEqualIID(__uuidof(ICoreWebView2Environment), IID_ICoreWebView2Environment));
  EXPECT_TRUE(IsEqualIID(__uuidof(ICoreWebView2WebResourceRequestedEventHandler),
                         IID_ICoreWebView2WebResourceRequestedEventHandler));
  EXPECT_TRUE(IsEqualIID(__uuidof(ICoreWebView2EnvironmentOptions), IID_ICoreWebView2EnvironmentOptions));
  EXPECT_FALSE(IsEqualIID(__uuidof(ICoreWebView2Environment), IID_ICoreWebView2Environment2));
}

TEST(WebView2Headers, HandlerAnswersQueryInterfaceAndCountsReferences) {
  int calls = 0, destroyed = 0;
  {
    ComPtr<ICoreWebView2WebResourceRequestedEventHandler> handler = Make<ResourceRequestedHandler>(&calls, &destroyed);
    ASSERT_NE(handler.Get(), nullptr);
    EXPECT_EQ(references(handler.Get()), 1u);

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(handler.As(&unknown), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(handler.Get()));
    EXPECT_EQ(references(handler.Get()), 2u);

    ComPtr<ICoreWebView2Environment> environment;
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2Environment, &raw), E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(handler.As(&environment), E_NOINTERFACE);
    EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(handler->Invoke(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(WebView2Headers, OneObjectBehindSeveralInterfaces) {
  ComPtr<ICoreWebView2NavigationStartingEventHandler> starting = Make<NavigationHandler>();
  ComPtr<ICoreWebView2NavigationCompletedEventHandler> completed;
  ASSERT_EQ(starting.As(&completed), S_OK);
  EXPECT_EQ(starting->Invoke(nullptr, nullptr), S_OK);
  EXPECT_EQ(completed->Invoke(nullptr, nullptr), S_FALSE);
  // COM identity: IUnknown is the same pointer whichever interface it is asked from.
  ComPtr<IUnknown> from_starting, from_completed;
  ASSERT_EQ(starting.As(&from_starting), S_OK);
  ASSERT_EQ(completed.As(&from_completed), S_OK);
  EXPECT_EQ(from_starting.Get(), from_completed.Get());
}

TEST(WebView2Headers, SdkOptionsClassKeepsBrowserArguments) {
  ComPtr<CoreWebView2EnvironmentOptions> options = Make<CoreWebView2EnvironmentOptions>();
  ASSERT_NE(options.Get(), nullptr);
  ComPtr<ICoreWebView2EnvironmentOptions> base;
  ASSERT_EQ(options.As(&base), S_OK);
  ASSERT_EQ(base->put_AdditionalBrowserArguments(L"--disable-features=msSmartScreenProtection"), S_OK);
  LPWSTR value = nullptr;
  ASSERT_EQ(base->get_AdditionalBrowserArguments(&value), S_OK);
  EXPECT_EQ(std::wstring(value), L"--disable-features=msSmartScreenProtection");
  CoTaskMemFree(value);
  LPWSTR version = nullptr;
  ASSERT_EQ(base->get_TargetCompatibleBrowserVersion(&version), S_OK);
  EXPECT_THAT(std::wstring(version), ::testing::StartsWith(L"1"));
  CoTaskMemFree(version);
  // The later option interfaces are the same object (the SDK's class nests an Implements list).
  ComPtr<ICoreWebView2EnvironmentOptions8> latest;
  EXPECT_EQ(base.As(&latest), S_OK);
}

// The loader answers as documented when no runtime is installed (as under Wine):
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), without calling the completion handler.
class EnvironmentCompleted
    : public RuntimeClass<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
 public:
  explicit EnvironmentCompleted(int* calls) : calls_(calls) {}
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT, ICoreWebView2Environment*) override {
    ++*calls_;
    return S_OK;
  }

 private:
  int* calls_;
};

TEST(WebView2Loader, ReportsAMissingRuntime) {
  LPWSTR version = nullptr;
  EXPECT_EQ(GetAvailableCoreWebView2BrowserVersionString(nullptr, &version), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(version, nullptr);

  int completed = 0;
  auto options = Make<CoreWebView2EnvironmentOptions>();
  auto handler = Make<EnvironmentCompleted>(&completed);
  wchar_t folder[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
  EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, folder, options.Get(), handler.Get()),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(completed, 0);
}

}  // namespace
