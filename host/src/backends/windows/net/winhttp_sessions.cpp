/*
 * Picks the WinHTTP session for a request, opening it the first time it is needed. session_for
 * takes the lock, then tries the proxy the caller names, the automatic session and finally the
 * settings resolved for the URL; named and direct take no lock themselves and rely on it being
 * held. Sessions are handed out with shared ownership, so one dropped from the list closes its
 * handle only when its last user lets go.
 */
#include "backends/windows/net/winhttp_sessions.h"

#include "backends/windows/net/winhttp_errors.h"

namespace velumo::platform {
namespace {

constexpr std::size_t kMaxProxySessions = 16;

HINTERNET open_session(DWORD access, const wchar_t* proxy, const wchar_t* bypass) {
  HINTERNET handle = WinHttpOpen(nullptr, access, proxy ? proxy : WINHTTP_NO_PROXY_NAME,
                                 bypass ? bypass : WINHTTP_NO_PROXY_BYPASS, 0);
  if (!handle) return nullptr;
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  // The option is refused as a whole when one flag is unknown, so the second call asks for TLS 1.2
  // alone.
  if (!WinHttpSetOption(handle, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols)) {
    protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
    WinHttpSetOption(handle, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
  }
  return handle;
}

}  // namespace

WinHttpSession::~WinHttpSession() { WinHttpCloseHandle(handle_); }

Result<std::shared_ptr<WinHttpSession>> WinHttpSessions::session_for(const std::optional<ProxyServer>& proxy,
                                                                     const std::wstring& url) {
  std::lock_guard lock(mutex_);
  if (proxy) return named(*proxy);
  // The failure is remembered, so the automatic open is not tried again for each later request.
  if (!automatic_ && !automatic_unavailable_) {
    if (HINTERNET handle = open_session(WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, nullptr, nullptr))
      automatic_ = std::make_shared<WinHttpSession>(handle, std::nullopt);
    else
      automatic_unavailable_ = true;  // before Windows 8.1
  }
  if (automatic_) return automatic_;
  VELUMO_TRY(plain, direct());
  if (auto system = system_proxy_for(plain->handle(), url)) return named(*system);
  return plain;
}

Result<std::shared_ptr<WinHttpSession>> WinHttpSessions::named(const ProxyServer& proxy) {
  for (auto it = named_.begin(); it != named_.end(); ++it) {
    // Entries of named_ are built with a proxy, so the optional is dereferenced unchecked.
    // Credentials are part of the match: another user on the same server gets a separate session.
    const auto& known = *(*it)->proxy();
    if (known.server == proxy.server && known.bypass == proxy.bypass && known.username == proxy.username &&
        known.password == proxy.password) {
      // Moving the match to the front orders the list by last use, so pop_back below drops the
      // session unused for longest.
      named_.splice(named_.begin(), named_, it);
      return named_.front();
    }
  }
  HINTERNET handle = open_session(WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.server.c_str(),
                                  proxy.bypass.empty() ? nullptr : proxy.bypass.c_str());
  if (!handle) return fail(winhttp_reason(GetLastError()));
  named_.push_front(std::make_shared<WinHttpSession>(handle, proxy));
  if (named_.size() > kMaxProxySessions) named_.pop_back();
  return named_.front();
}

Result<std::shared_ptr<WinHttpSession>> WinHttpSessions::direct() {
  if (!direct_) {
    HINTERNET handle = open_session(WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr);
    if (!handle) return fail(winhttp_reason(GetLastError()));
    direct_ = std::make_shared<WinHttpSession>(handle, std::nullopt);
  }
  return direct_;
}

}  // namespace velumo::platform
