// winhttp_get URL: one GET through WinHTTP with the system's proxy settings and certificate
// store, as the Windows program's HTTP client will make it. Prints "status CODE" and how the
// body's read ended ("body BYTES" or "body error CODE") and exits 0 when a response came, else
// "error CODE NAME at STEP [secure failure flags]" and exits 1.
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <string>

namespace {

// Zero means no secure failure has been reported; fail() relies on that to leave the flags out of
// its line.
DWORD g_secure_failure = 0;

// WinHTTP hands over the detailed certificate flags only through this callback, while GetLastError
// gives just the general error. For this status info points to a DWORD bit mask, which is copied
// because the pointer is good only during the call.
void CALLBACK on_status(HINTERNET, DWORD_PTR, DWORD status, LPVOID info, DWORD) {
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && info != nullptr) g_secure_failure = *static_cast<DWORD*>(info);
}

const char* error_name(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_SECURE_FAILURE: return "ERROR_WINHTTP_SECURE_FAILURE";
    case ERROR_WINHTTP_SECURE_INVALID_CA: return "ERROR_WINHTTP_SECURE_INVALID_CA";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "ERROR_WINHTTP_CANNOT_CONNECT";
    case ERROR_WINHTTP_TIMEOUT: return "ERROR_WINHTTP_TIMEOUT";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "ERROR_WINHTTP_NAME_NOT_RESOLVED";
    case ERROR_WINHTTP_INVALID_URL: return "ERROR_WINHTTP_INVALID_URL";
    default: return "other";
  }
}

// Call it straight after the failing call: the error code is read first, before printf or another
// API call can replace it. The result is the process's exit code.
int fail(const char* step) {
  DWORD code = GetLastError();
  std::printf("error %lu %s at %s", code, error_name(code), step);
  if (g_secure_failure != 0) {
    // The value is a bit mask, so one failure can print several names.
    std::printf(" flags 0x%lx", g_secure_failure);
    if (g_secure_failure & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) std::printf(" INVALID_CA");
    if (g_secure_failure & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) std::printf(" CERT_CN_INVALID");
    if (g_secure_failure & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) std::printf(" CERT_DATE_INVALID");
    if (g_secure_failure & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED) std::printf(" CERT_REV_FAILED");
    if (g_secure_failure & WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR) std::printf(" SECURITY_CHANNEL_ERROR");
  }
  std::printf("\n");
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: winhttp_get URL\n");
    return 2;
  }
  URL_COMPONENTS url{};
  url.dwStructSize = sizeof url;
  wchar_t host[256], path[2048];
  url.lpszHostName = host;
  // Lengths are in characters, not bytes. A host that doesn't fit makes WinHttpCrackUrl fail
  // instead of being cut short.
  url.dwHostNameLength = ARRAYSIZE(host);
  url.lpszUrlPath = path;
  url.dwUrlPathLength = ARRAYSIZE(path);
  if (!WinHttpCrackUrl(argv[1], 0, 0, &url)) return fail("WinHttpCrackUrl");

  HINTERNET session = WinHttpOpen(L"Velumo-smoke/1", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  if (session == nullptr) return fail("WinHttpOpen");
  // Milliseconds for resolving, connecting, sending and receiving. Each limits its own step, so a
  // whole run can take longer than 5 seconds.
  WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000);
  // Set on the session before the other handles are made, since they inherit the callback from
  // their parent.
  WinHttpSetStatusCallback(session, on_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
  HINTERNET connection = WinHttpConnect(session, host, url.nPort, 0);
  if (connection == nullptr) return fail("WinHttpConnect");
  // The scheme decides on TLS, not the port: http on port 443 still goes out in plain text.
  DWORD flags = url.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
  if (request == nullptr) return fail("WinHttpOpenRequest");
  if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return fail("WinHttpSendRequest");
  if (!WinHttpReceiveResponse(request, nullptr)) return fail("WinHttpReceiveResponse");
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX))
    return fail("WinHttpQueryHeaders");
  // Any status counts as a response, so a 404 also ends with exit code 0.
  std::printf("status %lu, ", status);
  unsigned long long total = 0;
  char buffer[4096];
  DWORD read = 0;
  // A successful read of 0 bytes marks the end. A 5000-byte body might arrive as 4096, 904 and 0,
  // giving a total of 5000.
  do {
    if (!WinHttpReadData(request, buffer, sizeof buffer, &read)) {
      std::printf("body error %lu after %llu bytes\n", GetLastError(), total);
      return 0;
    }
    total += read;
  } while (read > 0);
  std::printf("body %llu bytes\n", total);
  WinHttpCloseHandle(request);
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  return 0;
}
