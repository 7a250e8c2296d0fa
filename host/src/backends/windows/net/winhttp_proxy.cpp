/*
 * Finds the proxy for a request, either by taking apart a proxy URL that was given or by asking
 * Windows for the current user's settings. Both ways end in a ProxyServer, but only the URL can
 * supply a user name and password. A bad URL is an error, whereas system settings that yield no
 * proxy give an empty optional.
 */
#include "backends/windows/net/winhttp_proxy.h"

#include "backends/windows/system/wide_text.h"
#include "core/ascii.h"

namespace velumo::platform {
namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, which percent_decoded uses as its
// test.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it is kept as it stands. "p%40ss" becomes "p@ss" (4 * 16
    // + 0 = 64), and the output is not scanned again, so "%2540" gives "%40".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Folds a failed conversion into empty text; explicit_proxy relies on this to refuse a server name
// that cannot be converted.
std::wstring wide_or_empty(std::string_view text) {
  auto wide = to_wide(text);
  return wide ? *wide : std::wstring();
}

// Frees what WinHttpGetIEProxyConfigForCurrentUser and WinHttpGetProxyForUrl hand over.
void free_global(LPWSTR text) {
  if (text) GlobalFree(text);
}

}  // namespace

Result<ProxyServer> explicit_proxy(std::string_view url) {
  const auto refuse = [&](const char* why) { return fail("the proxy `" + std::string(url) + "` " + why); };
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return refuse("is not a URL with a host");
  std::string scheme;
  for (char c : url.substr(0, separator)) scheme.push_back(ascii_lower(c));
  if (scheme != "http") return refuse("cannot be used: WinHTTP reaches proxies over http only");
  std::string_view authority = url.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  ProxyServer proxy;
  // The last "@" ends the credentials and the first colon splits them, so "user:p@s:s@host" has
  // the password "p@s:s". Splitting comes before decoding, so an encoded "%3A" can be part of the
  // user name.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    const auto colon = userinfo.find(':');
    proxy.username = wide_or_empty(percent_decoded(userinfo.substr(0, colon)));
    if (colon != std::string_view::npos) proxy.password = wide_or_empty(percent_decoded(userinfo.substr(colon + 1)));
    authority.remove_prefix(at + 1);
  }
  // The port follows the host, after the closing bracket of an IPv6 literal.
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // A colon counts only after the bracket: "[::1]" has its last colon at 2 and its bracket at 4,
  // so no port; in "[::1]:3128" the colon is at 5.
  const bool has_port = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  const std::string_view host = has_port ? authority.substr(0, colon) : authority;
  if (host.empty() || host == "[]") return refuse("is not a URL with a host");
  // A missing port and an empty one ("host:") both become 80.
  const std::string port = has_port && colon + 1 < authority.size() ? std::string(authority.substr(colon + 1)) : "80";
  proxy.server = wide_or_empty(std::string(host) + ":" + port);
  if (proxy.server.empty()) return refuse("is not a URL with a host");
  return proxy;
}

std::optional<ProxyServer> system_proxy_for(HINTERNET session, const std::wstring& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return std::nullopt;
  std::optional<ProxyServer> chosen;
  // Automatic settings take precedence: the fixed proxy is looked at only when neither detection
  // nor a script URL is set.
  if (user.fAutoDetect || user.lpszAutoConfigUrl) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.fAutoLogonIfChallenged = TRUE;
    if (user.lpszAutoConfigUrl) {
      options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
      options.lpszAutoConfigUrl = user.lpszAutoConfigUrl;
    }
    if (user.fAutoDetect) {
      // Added with |= so that a script URL set above stays in force beside detection.
      options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
      options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    WINHTTP_PROXY_INFO info{};
    if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
      // A script may also answer that the URL is reached directly; `chosen` then stays empty.
      if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy)
        chosen = ProxyServer{info.lpszProxy, info.lpszProxyBypass ? info.lpszProxyBypass : L"", {}, {}};
      free_global(info.lpszProxy);
      free_global(info.lpszProxyBypass);
    }
  } else if (user.lpszProxy) {
    chosen = ProxyServer{user.lpszProxy, user.lpszProxyBypass ? user.lpszProxyBypass : L"", {}, {}};
  }
  // Freed only here because the script lookup reads lpszAutoConfigUrl through `options` and
  // `chosen` is built from the other two.
  free_global(user.lpszAutoConfigUrl);
  free_global(user.lpszProxy);
  free_global(user.lpszProxyBypass);
  return chosen;
}

}  // namespace velumo::platform
