#pragma once
// Downloading the package of a `PendingUpdate` and verifying it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "services/updater/check.h"
#include "services/updater/http_client.h"

namespace velumo::updater {

// Receives the `DownloadEvent` messages: {"event":"Started","data":{"contentLength":n|null}},
// {"event":"Progress","data":{"chunkLength":n}}, {"event":"Finished"}.
using DownloadEventSink = std::function<void(const nlohmann::json& event)>;

struct DownloadOptions {
  std::optional<Headers> headers;  // replace the check's headers when given
  std::optional<std::chrono::milliseconds> timeout;
};

// The Content-Length value when it is visible ASCII (or tabs) and an unsigned 64-bit number.
[[nodiscard]] std::optional<std::uint64_t> content_length_of(const HttpResponseHead& head);

// "`Download request failed with status: 404 Not Found`".
[[nodiscard]] std::string download_status_message(int status);

// Sees every piece of the body as it arrives (e.g. to hash it).
using PieceObserver = std::function<void(std::span<const std::uint8_t> piece)>;

// Downloads the whole package into memory (blocking; worker thread), sending Started
// before the first piece, Progress per piece and Finished at the end.
[[nodiscard]] Result<std::vector<std::uint8_t>> download_package(const PendingUpdate& update,
                                                                 const DownloadOptions& options,
                                                                 const UpdaterSettings& settings,
                                                                 const UpdaterContext& context, HttpClient& http,
                                                                 const DownloadEventSink& events,
                                                                 const PieceObserver& observe = {});

// Download, then the signature check against the configured key (a prehashed signature's
// digest is computed while the pieces arrive). The bytes are returned only when the check
// passed; download failures come first, then the signature messages.
[[nodiscard]] Result<std::vector<std::uint8_t>> download_and_verify(const PendingUpdate& update,
                                                                    const DownloadOptions& options,
                                                                    const UpdaterSettings& settings,
                                                                    const UpdaterContext& context, HttpClient& http,
                                                                    const DownloadEventSink& events);

}  // namespace velumo::updater
