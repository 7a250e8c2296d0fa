#pragma once
// A stand-in for the HTTP client port: answers from a per-URL queue of scripted responses
// and records every request. Thread-safe (the updater calls it from worker threads).
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ports/http_client.h"

namespace velumo::test {

// One scripted answer of the fake HTTP client.
struct FakeResponse {
  std::optional<std::string> transport_error;  // fails before any response
  int status = 200;
  platform::Headers headers;
  std::vector<std::string> chunks;            // body pieces
  std::optional<std::string> body_error;      // fails after the chunks
};

// Answers requests from a per-URL queue of scripted responses and records every request.
class FakeHttpClient : public platform::HttpClient {
 public:
  void script(const std::string& url, FakeResponse response);
  [[nodiscard]] Result<void> get(const platform::HttpRequest& request, const HeadCallback& on_head,
                                 const ChunkCallback& on_chunk) override;
  std::vector<platform::HttpRequest> requests;
  std::size_t chunks_taken = 0;  // pieces the receiver took (and did not stop at)

 private:
  std::mutex lock_;
  std::map<std::string, std::deque<FakeResponse>> responses_;
};

FakeResponse json_response(const std::string& body, int status = 200);

}  // namespace velumo::test
