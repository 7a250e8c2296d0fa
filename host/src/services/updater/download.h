#pragma once
// Downloading the package of a `PendingUpdate` and verifying it.
//
// Memory stays bounded whatever the package's size: the body is never held whole. Each
// piece, as it arrives, goes to a file in a private folder (owner-only, made fresh under
// the system's temporary folder) and to the prehashed signature's digest; the signature
// is checked after the last piece. Only a legacy signature (which signs the bytes
// themselves, not a digest) needs the whole package at once: the file is then mapped
// read-only (page cache, not the program's own memory; FileSystem::map_own). Disk use is the package's size;
// a full disk ends the download with "failed to write <path>: No space left on device".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "ports/file_system.h"
#include "services/updater/check.h"
#include "services/updater/http.h"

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

// Receives every piece of the body in order; an error stops the download and is its
// result.
using PieceSink = std::function<Result<void>(std::span<const std::uint8_t> piece)>;

// Downloads the package (blocking; worker thread), handing each piece to `sink`, sending
// Started before the first piece, Progress per piece and Finished at the end.
[[nodiscard]] Result<void> download_package(const PendingUpdate& update, const DownloadOptions& options,
                                            const UpdaterSettings& settings, const UpdaterContext& context,
                                            HttpClient& http, const DownloadEventSink& events, const PieceSink& sink);

// A downloaded package: the file "package" in a private folder
// "<product>-<version>-download-XXXXXX" under the temporary folder. The folder goes with
// this object (a closed handle, a page that goes, a failed download).
class DownloadedPackage {
 public:
  [[nodiscard]] static Result<std::unique_ptr<DownloadedPackage>> create(const std::filesystem::path& temp_root,
                                                                         const std::string& product,
                                                                         const std::string& version);
  ~DownloadedPackage();
  DownloadedPackage(const DownloadedPackage&) = delete;
  DownloadedPackage& operator=(const DownloadedPackage&) = delete;

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
  [[nodiscard]] std::filesystem::path file() const { return folder_ / "package"; }
  std::uint64_t size = 0;

 private:
  explicit DownloadedPackage(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

// Download into a new DownloadedPackage under `temp_root`, its file written through
// `files`, then the signature check against the configured key. The package is returned
// only when the check passed (else its folder is gone already); download failures come
// first (file errors with the system's reason among them), then the signature messages.
[[nodiscard]] Result<std::unique_ptr<DownloadedPackage>> download_and_verify(
    const PendingUpdate& update, const DownloadOptions& options, const UpdaterSettings& settings,
    const UpdaterContext& context, HttpClient& http, const DownloadEventSink& events, platform::FileSystem& files,
    const std::filesystem::path& temp_root);

}  // namespace velumo::updater
