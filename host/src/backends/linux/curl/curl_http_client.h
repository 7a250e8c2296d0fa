#pragma once
// HttpClient over libcurl: certificates checked against the system store (unless the
// request's dangerous flags say otherwise), only https (and http when the request allows
// insecure transport) for the URL and for every redirect, streaming body.
#include "ports/http_client.h"

namespace velumo::platform {

class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient();
  // Blocking; safe to call from several threads at once (one easy handle per call).
  [[nodiscard]] Result<void> get(const HttpRequest& request, const HeadCallback& on_head,
                                 const ChunkCallback& on_chunk) override;
};

}  // namespace velumo::platform
