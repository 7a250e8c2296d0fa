#include "services/updater/download.h"

#include <algorithm>
#include <cstdio>

#include "services/updater/minisign.h"

namespace velumo::updater {
namespace {
constexpr std::uint64_t kReserveCap = 1ull << 30;
}  // namespace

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

Result<std::vector<std::uint8_t>> download_package(const PendingUpdate& update, const DownloadOptions& options,
                                                   const UpdaterSettings& settings, const UpdaterContext& context,
                                                   HttpClient& http, const DownloadEventSink& events,
                                                   const PieceObserver& observe) {
  Headers headers = options.headers ? *options.headers : update.headers;
  if (auto valid = validate_headers(headers); !valid) return std::unexpected(valid.error());
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", "application/octet-stream");

  std::optional<int> status;
  std::optional<std::uint64_t> length;
  bool started = false;
  std::vector<std::uint8_t> bytes;
  auto sent = http.get(
      make_http_request(settings, context, update.download_url.to_string(), std::move(headers), options.timeout,
                        update.proxy),
      [&](const HttpResponseHead& head) {
        status = head.status;
        length = content_length_of(head);
        const bool ok = head.status >= 200 && head.status <= 299;
        // Room for the announced body, so that a large package is not copied as the array
        // grows; capped, since the header is only the server's word.
        if (ok && length) bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kReserveCap)));
        return ok;
      },
      [&](std::span<const std::uint8_t> chunk) {
        if (chunk.empty()) return;
        if (!started) {
          started = true;
          events({{"event", "Started"},
                  {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json(nullptr)}}}});
        }
        events({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        if (observe) observe(chunk);
      });
  if (status && (*status < 200 || *status > 299)) return fail(download_status_message(*status));
  if (!sent) return std::unexpected(sent.error());
  if (!status) return fail("no response from the download server");
  events({{"event", "Finished"}});
  return bytes;
}

Result<std::vector<std::uint8_t>> download_and_verify(const PendingUpdate& update, const DownloadOptions& options,
                                                      const UpdaterSettings& settings, const UpdaterContext& context,
                                                      HttpClient& http, const DownloadEventSink& events) {
  UpdateSignatureCheck check(update.signature, settings.pubkey);
  auto bytes = download_package(update, options, settings, context, http, events,
                                [&check](std::span<const std::uint8_t> piece) { check.update(piece); });
  if (!bytes) return bytes;
  if (auto verified = check.finish(*bytes); !verified) {
    return std::unexpected(verified.error());
  }
  return bytes;
}

}  // namespace velumo::updater
