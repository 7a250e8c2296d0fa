/*
 * Streams an update's package from the server into a file in a private folder and hands it over
 * only once its signature has passed. download_and_verify drives this: it makes the folder and
 * file, then calls download_package with a sink that feeds each piece to both the signature check
 * and the file. The transfer's callbacks record status, length and sink errors in locals, which
 * are judged after the transfer ends. Until the package is returned, an early exit destroys it and
 * removes its folder.
 */
#include "services/updater/download.h"

#include <cstdio>

#include "services/updater/file_out.h"
#include "services/updater/minisign.h"

namespace velumo::updater {

std::optional<std::uint64_t> content_length_of(const HttpResponseHead& head) {
  auto value = head.header("Content-Length");
  if (!value || value->empty()) return std::nullopt;
  for (char ch : *value) {
    auto c = static_cast<unsigned char>(ch);
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7e))) return std::nullopt;
  }
  std::uint64_t n = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so n cannot wrap. With n at 1844674407370955161, a next digit of 5
    // gives exactly UINT64_MAX and is accepted; 6 lowers the limit by one and is rejected.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::string download_status_message(int status) {
  char code[8];
  std::snprintf(code, sizeof code, "%03d", status);
  return "`Download request failed with status: " + std::string(code) + " " + std::string(reason_phrase(status)) +
         "`";
}

Result<void> download_package(const PendingUpdate& update, const DownloadOptions& options,
                              const UpdaterSettings& settings, const UpdaterContext& context, HttpClient& http,
                              const DownloadEventSink& events, const PieceSink& sink) {
  // Headers in the options replace the check's headers as a whole; the two sets are not merged.
  Headers headers = options.headers ? *options.headers : update.headers;
  VELUMO_TRY_VOID(validate_headers(headers));
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", "application/octet-stream");

  std::optional<int> status;
  std::optional<std::uint64_t> length;
  bool started = false;
  std::optional<Error> sink_failure;
  auto sent = http.get(
      make_http_request(settings, context, update.download_url.to_string(), std::move(headers), options.timeout,
                        update.proxy),
      [&](const HttpResponseHead& head) {
        status = head.status;
        length = content_length_of(head);
        return head.status >= 200 && head.status <= 299;
      },
      [&](std::span<const std::uint8_t> chunk) {
        // An empty chunk is no piece: it neither triggers Started nor counts as Progress. A 2xx
        // response with an empty body therefore sends Finished alone.
        if (chunk.empty()) return true;
        if (!started) {
          started = true;
          events({{"event", "Started"},
                  {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json(nullptr)}}}});
        }
        // Sent before the sink runs, so a piece the sink then refuses has already been reported.
        events({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
        if (auto taken = sink(chunk); !taken) {
          sink_failure = taken.error();
          return false;
        }
        return true;
      });
  if (status && (*status < 200 || *status > 299)) return fail(download_status_message(*status));
  if (sink_failure) return std::unexpected(*sink_failure);
  // Not VELUMO_TRY at the call: a refused status and the sink's own failure explain more.
  if (!sent) return std::unexpected(sent.error());
  // Covers a transfer that reports success although the head callback never ran.
  if (!status) return fail("no response from the download server");
  // Means only that all bytes arrived; download_and_verify closes the file and checks the
  // signature afterwards, so an error can still follow this event.
  events({{"event", "Finished"}});
  return {};
}

Result<std::unique_ptr<DownloadedPackage>> DownloadedPackage::create(const std::filesystem::path& temp_root,
                                                                     const std::string& product,
                                                                     const std::string& version) {
  VELUMO_TRY(folder, make_private_folder(temp_root, product + "-" + version + "-download-"));
  return std::unique_ptr<DownloadedPackage>(new DownloadedPackage(std::move(folder)));
}

DownloadedPackage::~DownloadedPackage() {
  // With ec, a filesystem error during removal is dropped instead of thrown from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

Result<std::unique_ptr<DownloadedPackage>> download_and_verify(
    const PendingUpdate& update, const DownloadOptions& options, const UpdaterSettings& settings,
    const UpdaterContext& context, HttpClient& http, const DownloadEventSink& events, platform::FileSystem& files,
    const std::filesystem::path& temp_root) {
  UpdateSignatureCheck check(update.signature, settings.pubkey);
  // Header errors come before anything is made.
  VELUMO_TRY_VOID(validate_headers(options.headers ? *options.headers : update.headers));
  // Declared before the output file and the mapping, so on an early return both are destroyed
  // before the folder is removed.
  VELUMO_TRY(package, DownloadedPackage::create(temp_root, context.product_name, update.version.to_string()));
  VELUMO_TRY(out, FileOut::create(files, package->file()));
  std::uint64_t size = 0;
  VELUMO_TRY_VOID(download_package(update, options, settings, context, http, events,
                                   [&](std::span<const std::uint8_t> piece) -> Result<void> {
                                     // The check sees the same pieces in the same order as the
                                     // file, so a digest needs no second read.
                                     check.update(piece);
                                     size += piece.size();
                                     return out.write(piece);
                                   }));
  // Closed before any verdict: a close error is returned ahead of signature errors, and the
  // mapping below opens a finished file.
  VELUMO_TRY_VOID(out.close());
  package->size = size;

  if (!check.needs_whole_data()) {
    // The digest was already fed piece by piece, so no data is passed here.
    VELUMO_TRY_VOID(check.finish({}));
    return package;
  }
  // A signature over the bytes themselves: the whole file, mapped read-only.
  auto mapped = files.map_own(package->file());
  if (!mapped) return fail(file_error("failed to read", package->file(), mapped.error()));
  // The mapping must live until finish returns, since the check reads its bytes directly.
  VELUMO_TRY_VOID(check.finish((*mapped)->bytes()));
  return package;
}

}  // namespace velumo::updater
