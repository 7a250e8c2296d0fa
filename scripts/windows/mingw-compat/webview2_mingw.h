// The WebView2 SDK's headers as mingw-w64 (GCC 12, headers 10.0) compiles them: include this
// instead of WebView2.h and WebView2EnvironmentOptions.h (scripts/windows/webview2.cmake puts
// the SDK, this folder and the generated webview2_uuidof.h on the include path).
#pragma once

#include <windows.h>

// WebView2EnvironmentOptions.h ORs release-channel flags in the initializer of a static
// constant; the Windows SDK's DEFINE_ENUM_FLAG_OPERATORS are constexpr, mingw-w64's (winnt.h)
// are not. Flag operators with the same meaning, usable in constant expressions:
#undef DEFINE_ENUM_FLAG_OPERATORS
#define DEFINE_ENUM_FLAG_OPERATORS(ENUMTYPE)                                                              \
  extern "C++" {                                                                                          \
  constexpr ENUMTYPE operator|(ENUMTYPE a, ENUMTYPE b) {                                                  \
    return ENUMTYPE(static_cast<__underlying_type(ENUMTYPE)>(a) | static_cast<__underlying_type(ENUMTYPE)>(b)); \
  }                                                                                                       \
  constexpr ENUMTYPE operator&(ENUMTYPE a, ENUMTYPE b) {                                                  \
    return ENUMTYPE(static_cast<__underlying_type(ENUMTYPE)>(a) & static_cast<__underlying_type(ENUMTYPE)>(b)); \
  }                                                                                                       \
  constexpr ENUMTYPE operator^(ENUMTYPE a, ENUMTYPE b) {                                                  \
    return ENUMTYPE(static_cast<__underlying_type(ENUMTYPE)>(a) ^ static_cast<__underlying_type(ENUMTYPE)>(b)); \
  }                                                                                                       \
  constexpr ENUMTYPE operator~(ENUMTYPE a) { return ENUMTYPE(~static_cast<__underlying_type(ENUMTYPE)>(a)); } \
  constexpr ENUMTYPE& operator|=(ENUMTYPE& a, ENUMTYPE b) { return a = a | b; }                           \
  constexpr ENUMTYPE& operator&=(ENUMTYPE& a, ENUMTYPE b) { return a = a & b; }                           \
  constexpr ENUMTYPE& operator^=(ENUMTYPE& a, ENUMTYPE b) { return a = a ^ b; }                           \
  }

#include <WebView2.h>
// __CRT_UUID_DECL for every interface of WebView2.h, so that __uuidof works (ComPtr::As,
// IID_PPV_ARGS, and the QueryInterface of wrl/implements.h).
#include <webview2_uuidof.h>
#include <WebView2EnvironmentOptions.h>
