/*
 * Plays scripted answers back to the code under test. script() queues a response under its URL,
 * and get() logs the request, takes the oldest response and replays it through the caller's
 * callbacks. One lock covers the log and the queues, and it is released before a callback runs.
 */
#include "support/fake_http_client.h"

#include <cstdint>
#include <span>

namespace velumo::test {

using platform::HttpRequest;
using platform::HttpResponseHead;

void FakeHttpClient::script(const std::string& url, FakeResponse response) {
  std::lock_guard guard(lock_);
  responses_[url].push_back(std::move(response));
}

Result<void> FakeHttpClient::get(const HttpRequest& request, const HeadCallback& on_head,
                                 const ChunkCallback& on_chunk) {
  FakeResponse response;
  {
    std::lock_guard guard(lock_);
    requests.push_back(request);
    auto& queue = responses_[request.url];
    if (queue.empty()) return fail("error sending request for url (" + request.url + "): no scripted answer");
    response = queue.front();
    queue.pop_front();
  }
  if (response.transport_error) return fail(*response.transport_error);
  if (!on_head(HttpResponseHead{response.status, response.headers})) return {};
  for (const auto& chunk : response.chunks) {
    // A receiver that returns false ends the request as a success and skips body_error; stopping
    // at the second of three pieces adds 1 to chunks_taken.
    if (!on_chunk(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()))) {
      return {};
    }
    ++chunks_taken;
  }
  if (response.body_error) return fail(*response.body_error);
  return {};
}

FakeResponse json_response(const std::string& body, int status) {
  FakeResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.chunks = {body};
  return r;
}

}  // namespace velumo::test
