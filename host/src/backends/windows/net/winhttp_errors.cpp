/*
 * Turns a failure code into the single line of text that ends up in the client's error messages. A
 * code is first looked up in a fixed table of sentences. A code without one falls back to its bare
 * number when it lies in WinHTTP's range, and to the system's own text otherwise. Only the general
 * certificate failure is extended with the reasons that the secure-failure flags carry, since its
 * code alone does not tell what was refused.
 */
#include "backends/windows/net/winhttp_errors.h"

#include <windows.h>
#include <winhttp.h>

#include <utility>

#include "backends/windows/system/wide_text.h"

namespace velumo::platform {
namespace {

// Null means that the code has no sentence here, which is what sends winhttp_reason to its
// fallbacks. The sentences are string literals, so the pointer stays valid, and they end without a
// full stop because a detail or the code in brackets is appended.
const char* winhttp_sentence(std::uint32_t code) {
  switch (code) {
    case ERROR_WINHTTP_OUT_OF_HANDLES: return "No more WinHTTP handles could be made";
    case ERROR_WINHTTP_TIMEOUT: return "The operation timed out";
    case ERROR_WINHTTP_INTERNAL_ERROR: return "WinHTTP failed internally";
    case ERROR_WINHTTP_INVALID_URL: return "The URL is invalid";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "The URL's scheme is not supported";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "Could not resolve the host name";
    case ERROR_WINHTTP_LOGIN_FAILURE: return "The proxy refused the credentials";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return "The operation was cancelled";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "Could not connect to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "The connection to the server was reset or closed";
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return "The server's certificate has expired or is not yet valid";
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: return "The server's certificate is for another host name";
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: return "The server asks for a client certificate";
    case ERROR_WINHTTP_SECURE_INVALID_CA: return "The server's certificate is signed by an unknown certificate authority";
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED: return "The revocation of the server's certificate could not be checked";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "The server's response could not be read";
    case ERROR_WINHTTP_REDIRECT_FAILED: return "The redirect failed";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return "The TLS connection could not be set up";
    case ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT: return "The proxy auto-configuration script failed";
    case ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT: return "The proxy auto-configuration script could not be downloaded";
    case ERROR_WINHTTP_SECURE_INVALID_CERT: return "The server's certificate is invalid";
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: return "The server's certificate has been revoked";
    // The one sentence that certificate_detail may lengthen; the more specific certificate codes
    // above already name their reason.
    case ERROR_WINHTTP_SECURE_FAILURE: return "The server's certificate was not accepted";
    case ERROR_WINHTTP_AUTO_PROXY_SERVICE_ERROR: return "The system's proxy settings could not be read";
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: return "The server's certificate is not meant for a server";
    case ERROR_WINHTTP_AUTODETECTION_FAILED: return "The proxy could not be detected";
    case ERROR_WINHTTP_HEADER_COUNT_EXCEEDED: return "The response has too many headers";
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW: return "The response's headers are too large";
    case ERROR_WINHTTP_CHUNKED_ENCODING_HEADER_SIZE_OVERFLOW: return "A chunk header of the response is too large";
    case ERROR_WINHTTP_RESPONSE_DRAIN_OVERFLOW: return "The response is too large to drain";
    case ERROR_WINHTTP_SECURE_FAILURE_PROXY: return "The proxy's certificate was not accepted";
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED_PROXY: return "The proxy asks for a client certificate";
    default: return nullptr;
  }
}

// What the secure-failure callback's flags say, most telling first.
std::string certificate_detail(std::uint32_t flags) {
  // The order of this array is the order of the reasons in the text. The flags are separate bits,
  // so several can apply to one certificate.
  const std::pair<std::uint32_t, const char*> reasons[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "it is signed by an unknown certificate authority"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "it is for another host name"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "it has expired or is not yet valid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "it has been revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "it is not meant for a server"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "it is invalid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "its revocation could not be checked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "the TLS channel failed"},
  };
  // Stays empty when no known flag is set, so the caller's sentence then stands unchanged.
  std::string detail;
  for (const auto& [flag, text] : reasons) {
    if (!(flags & flag)) continue;
    // A colon opens the list and commas continue it: an unknown authority and a bad date together
    // give ": it is signed by an unknown certificate authority, it has expired or is not yet
    // valid".
    detail += detail.empty() ? ": " : ", ";
    detail += text;
  }
  return detail;
}

}  // namespace

std::string winhttp_reason(std::uint32_t code, std::uint32_t secure_flags) {
  if (const char* sentence = winhttp_sentence(code)) {
    std::string text = sentence;
    // For other codes the flags are ignored, so callers may pass them along with whatever error
    // they got.
    if (code == ERROR_WINHTTP_SECURE_FAILURE) text += certificate_detail(secure_flags);
    return text + " (WinHTTP error " + std::to_string(code) + ")";
  }
  // A code in WinHTTP's range but without a sentence, such as ERROR_WINHTTP_RESEND_REQUEST, which
  // Hop::run reports once its attempts are used up, becomes "WinHTTP error 12032". This must come
  // before the last line, because the system's general message table does not hold WinHTTP's
  // messages.
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) return "WinHTTP error " + std::to_string(code);
  // Socket and general Windows errors end here; code 5 gives the system's text followed by "
  // (error 5)".
  return system_error_text(code) + " (error " + std::to_string(code) + ")";
}

}  // namespace velumo::platform
