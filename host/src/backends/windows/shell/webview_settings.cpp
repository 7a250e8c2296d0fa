/*
 * Keeps the web view's features as a table and applies it row by row. Each row pairs a name and a
 * wanted state with a setter made from one template, which asks the settings object for the
 * interface that has the property. A missing interface only adds the name to the returned list,
 * while another failure ends the run with an error.
 */
#include "backends/windows/shell/webview_settings.h"

#include "backends/windows/shell/com_handler.h"
#include "backends/windows/shell/win_text.h"

namespace velumo::platform::win_shell {
namespace {

// Both the interface and its setter are template arguments, so each table row gets a plain
// function pointer of the type WebViewFeature::apply.
template <typename Versioned, HRESULT (STDMETHODCALLTYPE Versioned::*put)(BOOL)>
HRESULT put_feature(ICoreWebView2Settings* settings, BOOL on) {
  ComPtr<Versioned> versioned;
  // Any failure of the query is reported as E_NOINTERFACE, the one code that
  // apply_web_view_features() treats as a skip.
  if (FAILED(settings->QueryInterface(__uuidof(Versioned), reinterpret_cast<void**>(versioned.GetAddressOf()))))
    return E_NOINTERFACE;
  return (versioned.Get()->*put)(on);
}

constexpr WebViewFeature kWebViewFeatures[] = {
    {"the status bar", false, put_feature<ICoreWebView2Settings, &ICoreWebView2Settings::put_IsStatusBarEnabled>},
    {"the default context menu", true,
     put_feature<ICoreWebView2Settings, &ICoreWebView2Settings::put_AreDefaultContextMenusEnabled>},
    {"browser accelerator keys", true,
     put_feature<ICoreWebView2Settings3, &ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled>},
    {"zoom control", false, put_feature<ICoreWebView2Settings, &ICoreWebView2Settings::put_IsZoomControlEnabled>},
    {"pinch zoom", false, put_feature<ICoreWebView2Settings5, &ICoreWebView2Settings5::put_IsPinchZoomEnabled>},
    {"swipe navigation", false,
     put_feature<ICoreWebView2Settings6, &ICoreWebView2Settings6::put_IsSwipeNavigationEnabled>},
    {"developer tools", false, put_feature<ICoreWebView2Settings, &ICoreWebView2Settings::put_AreDevToolsEnabled>},
    {"script", true, put_feature<ICoreWebView2Settings, &ICoreWebView2Settings::put_IsScriptEnabled>},
    {"general autofill", true,
     put_feature<ICoreWebView2Settings4, &ICoreWebView2Settings4::put_IsGeneralAutofillEnabled>},
    {"non-client region support", true,
     put_feature<ICoreWebView2Settings9, &ICoreWebView2Settings9::put_IsNonClientRegionSupportEnabled>},
    {"web messages", true, put_feature<ICoreWebView2Settings, &ICoreWebView2Settings::put_IsWebMessageEnabled>},
};

}  // namespace

std::span<const WebViewFeature> web_view_features() { return kWebViewFeatures; }

Result<std::vector<std::string>> apply_web_view_features(ICoreWebView2Settings* settings) {
  std::vector<std::string> skipped;
  for (const WebViewFeature& feature : kWebViewFeatures) {
    const HRESULT set = feature.apply(settings, feature.on ? TRUE : FALSE);
    if (set == E_NOINTERFACE) {
      // A settings object that ends at ICoreWebView2Settings8 skips "non-client region support",
      // and the loop still goes on to "web messages".
      skipped.emplace_back(feature.name);
    } else if (FAILED(set)) {
      // Rows set before the failing one stay set, and the skipped names gathered so far are not
      // returned.
      return fail(std::string("cannot set ") + feature.name + ": " + hresult_text(set));
    }
  }
  return skipped;
}

}  // namespace velumo::platform::win_shell
