#pragma once
// HttpClient (ports/http_client.h) over WinHTTP, in its synchronous mode on the caller's
// thread: the updater's workers already run each request on a thread of their own.
// - Certificates are checked against the system's store by the system (unless the
//   request's dangerous flags say otherwise); TLS 1.2 and 1.3 only; no revocation check
//   (as libcurl's default).
// - Proxies: winhttp_proxy.h (the request's own, else the system's settings).
// - Only https, and http when the request allows insecure transport, for the URL and for
//   every redirect: redirects (300, 301, 302, 303, 307, 308 with a Location) are followed
//   here, at most 10, each hop checked like the first before anything is sent to it
//   (redirect_url.h); Authorization and Cookie headers are not sent to another origin.
//   Refused: "Protocol \"<scheme>\" not supported or disabled",
//   "Maximum (10) redirects followed".
// - Time limits: exchange_limits.h. Size bounds belong to the caller, which stops the
//   body through its callbacks: the body is never held here, only one piece of at most
//   64 KiB at a time on its way to on_chunk.
// - A body that ends before its Content-Length: "transfer closed with N bytes remaining to
//   read". (WinHTTP itself reports such a body as complete.)
// - A proxy that answers 407 is answered once with the proxy URL's credentials, or with
//   the user's logon for NTLM and Negotiate; a second 407 goes to the caller.
// Errors before on_head: "error sending request for url (<url>): <reason>"; after it:
// "error decoding response body: <reason>"; reasons are winhttp_errors.h's or the texts
// above. An exception thrown by a callback ends the exchange with its message.
// Safe to call from several threads at once: the WinHTTP sessions are shared
// (winhttp_sessions.h, opened by the first request that needs each), every request has
// handles of its own.
#include <memory>

#include "ports/http_client.h"

namespace velumo::platform {

class WinHttpSessions;

class WinHttpClient final : public HttpClient {
 public:
  WinHttpClient();  // opens nothing: the first request opens what it needs
  ~WinHttpClient() override;
  WinHttpClient(const WinHttpClient&) = delete;
  WinHttpClient& operator=(const WinHttpClient&) = delete;

  [[nodiscard]] Result<void> get(const HttpRequest& request, const HeadCallback& on_head,
                                 const ChunkCallback& on_chunk) override;

 private:
  std::unique_ptr<WinHttpSessions> sessions_;
};

}  // namespace velumo::platform
