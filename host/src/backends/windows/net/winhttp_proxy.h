#pragma once
// Which proxy a request goes through on Windows.
// - A request that names one (HttpRequest::proxy, a URL) goes through it: "http://host[:port]"
//   (port 80 when not given), with "user:password@" for a proxy that asks for them (percent-
//   decoded, sent only when the proxy answers 407). WinHTTP speaks to proxies in plain HTTP
//   only (CONNECT for https), so other schemes are refused: "the proxy `<url>` cannot be
//   used: WinHTTP reaches proxies over http only"; "the proxy `<url>` is not a URL with a
//   host".
// - Otherwise the system's settings: the session is opened with
//   WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY (Windows 8.1 and later: the user's proxy settings,
//   auto-configuration scripts and auto-detection, resolved by the system for each URL).
//   Where the system does not offer that, system_proxy_for reads the user's settings
//   (WinHttpGetIEProxyConfigForCurrentUser) and resolves them per URL itself.
// Any thread.
#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velumo::platform {

struct ProxyServer {
  std::wstring server;    // "host:port", as WINHTTP_PROXY_INFO names a proxy
  std::wstring bypass;    // hosts that go direct (the system's list), or empty
  std::wstring username;  // for a proxy that asks (407); empty when none
  std::wstring password;
};

[[nodiscard]] Result<ProxyServer> explicit_proxy(std::string_view url);

// The user's proxy for `url` when the session was not opened with the automatic proxy:
// nullopt for a direct connection. A script or detection that fails means direct, as
// browsers do.
[[nodiscard]] std::optional<ProxyServer> system_proxy_for(HINTERNET session, const std::wstring& url);

}  // namespace velumo::platform
