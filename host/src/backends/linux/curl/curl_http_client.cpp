/*
 * Runs one blocking GET per call on a fresh libcurl easy handle and streams the answer to the
 * caller's two callbacks. A Transfer on get()'s stack ties libcurl's C callbacks to the caller:
 * on_header collects header lines, and on_body goes through send_head before it passes a chunk on.
 * When no body arrives, get() calls send_head itself, so the head comes before any chunk and is
 * delivered at most once. After the transfer the Transfer's flags are read together with the curl
 * code, because a stop asked for by a callback reaches libcurl as a write error.
 */
#include "backends/linux/curl/curl_http_client.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include <curl/curl.h>

namespace velumo::platform {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Reached through libcurl's user pointers, so it must outlive curl_easy_perform. The two callback
// pointers borrow get()'s arguments.
struct Transfer {
  CURL* easy = nullptr;
  const HttpClient::HeadCallback* on_head = nullptr;
  const HttpClient::ChunkCallback* on_chunk = nullptr;
  HttpResponseHead head;
  bool head_sent = false;
  bool stopped = false;  // on_head or on_chunk asked to stop: not an error
  bool callback_failed = false;
  std::string callback_error;
};

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return std::string(s);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or a 1xx): forget the previous headers.
    t->head.headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    t->head.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

bool send_head(Transfer& t) {
  if (t.head_sent) return !t.stopped;
  t.head_sent = true;
  long status = 0;
  // libcurl does not hand over the body of a redirect it follows, so at the first chunk this is
  // the final answer's status.
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  t.head.status = static_cast<int>(status);
  try {
    if (!(*t.on_head)(t.head)) t.stopped = true;
  } catch (const std::exception& e) {
    t.callback_failed = true;
    t.callback_error = e.what();
    t.stopped = true;
  }
  return !t.stopped;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!send_head(*t)) return CURL_WRITEFUNC_ERROR;
  try {
    if (!(*t->on_chunk)(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), n))) {
      t->stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } catch (const std::exception& e) {
    // Kept as text for get(), since an exception must not unwind through libcurl's C frames.
    t->callback_failed = true;
    t->callback_error = e.what();
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<void> CurlHttpClient::get(const HttpRequest& request, const HeadCallback& on_head,
                                 const ChunkCallback& on_chunk) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return fail("error sending request: could not create an HTTP handle");
  CURL* e = easy.get();

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    // An empty value needs curl's "Name;" form, else curl drops the header.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next == nullptr) return fail("error sending request: out of memory");
    // After the first append, next is normally the pointer already owned here; reset() without
    // release() would free the list it is about to hold.
    headers.release();
    headers.reset(next);
  }

  // Only web protocols: a manifest cannot point the client at file:// or other schemes,
  // and a redirect cannot downgrade to plain http.
  const char* protocols = request.allow_insecure_transport ? "http,https" : "https";
  char error_buffer[CURL_ERROR_SIZE] = {0};

  Transfer t;
  t.easy = e;
  t.on_head = &on_head;
  t.on_chunk = &on_chunk;

  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  // Keeps libcurl from using signals for its timeouts, which would not suit calls from several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, request.accept_invalid_certs ? 0L : 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, request.accept_invalid_hostnames ? 0L : 2L);
  // Bounds on a silent server: see http_client.h.
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Less than 1 byte per second for this many seconds ends the transfer. The lower bound of 1
  // matters because 0 switches the check off.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(request.stall_limit.count())));
  if (request.timeout) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  if (request.proxy) curl_easy_setopt(e, CURLOPT_PROXY, request.proxy->c_str());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);

  CURLcode code = curl_easy_perform(e);
  // Must come before the stop check: an exception from on_head sets stopped as well and would
  // otherwise pass as a normal stop.
  if (t.callback_failed) return fail(t.callback_error);
  if (code == CURLE_WRITE_ERROR && t.stopped) return {};
  // A status such as 404 is not an error here, as CURLOPT_FAILONERROR is not set; on_head has to
  // judge it.
  if (code != CURLE_OK) {
    std::string detail = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    // A connection lost after the headers but before the first body byte still counts as a send
    // error, because head_sent is set only with the first chunk.
    if (t.head_sent) return fail("error decoding response body: " + detail);
    return fail("error sending request for url (" + request.url + "): " + detail);
  }
  // An empty body never reached on_body.
  send_head(t);
  return {};
}

}  // namespace velumo::platform
