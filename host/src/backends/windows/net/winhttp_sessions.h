#pragma once
// WinHTTP sessions, one per way out. A proxy is given to WinHTTP on the session
// (WINHTTP_ACCESS_TYPE_NAMED_PROXY), where every implementation applies it; a proxy set on a
// single request is ignored by some (Wine's resolves the server's name and goes direct).
// So the system's settings have one session (WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY), and each
// proxy a request names gets one of its own, kept for the next request through it: at most
// 16 (the oldest goes first; a request still using it keeps it until it ends).
// Where the system has no automatic proxy, the user's settings are resolved per URL
// (winhttp_proxy.h) into the same kind of sessions. Every session speaks TLS 1.2 and 1.3
// (1.2 alone where the system has no 1.3) and sends no user agent of its own (the client
// sends the request's). Safe from several threads at once.
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backends/windows/net/winhttp_proxy.h"
#include "core/result.h"

namespace velumo::platform {

class WinHttpSession {
 public:
  WinHttpSession(HINTERNET handle, std::optional<ProxyServer> proxy) : handle_(handle), proxy_(std::move(proxy)) {}
  ~WinHttpSession();
  WinHttpSession(const WinHttpSession&) = delete;
  WinHttpSession& operator=(const WinHttpSession&) = delete;
  [[nodiscard]] HINTERNET handle() const { return handle_; }
  // The proxy its requests go through (with its credentials), or none for the system's.
  [[nodiscard]] const std::optional<ProxyServer>& proxy() const { return proxy_; }

 private:
  HINTERNET handle_;
  std::optional<ProxyServer> proxy_;
};

class WinHttpSessions {
 public:
  // The session for a request to `url` (UTF-16): through `proxy` when the request names
  // one, else by the system's settings. Error: WinHTTP's reason (winhttp_errors.h).
  [[nodiscard]] Result<std::shared_ptr<WinHttpSession>> session_for(const std::optional<ProxyServer>& proxy,
                                                                    const std::wstring& url);

 private:
  [[nodiscard]] Result<std::shared_ptr<WinHttpSession>> named(const ProxyServer& proxy);
  [[nodiscard]] Result<std::shared_ptr<WinHttpSession>> direct();

  std::mutex mutex_;
  std::shared_ptr<WinHttpSession> automatic_;
  bool automatic_unavailable_ = false;
  std::shared_ptr<WinHttpSession> direct_;
  std::list<std::shared_ptr<WinHttpSession>> named_;  // newest first
};

}  // namespace velumo::platform
