#pragma once
// The update check: ask the endpoints in order, read the manifest, decide, choose the package.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "services/updater/http.h"
#include "services/updater/manifest.h"
#include "services/updater/settings.h"
#include "services/updater/updater_context.h"

namespace velumo::updater {

// The largest manifest body read, in bytes. A manifest is a small JSON document (a
// version, notes, a URL and a signature per platform); this leaves ample room for long
// release notes while a hostile or broken server cannot make the program hold more. The
// body is read no further once the cap is passed, and not at all when its announced
// Content-Length is over it.
inline constexpr std::size_t kManifestSizeCap = 4u << 20;

// "update manifest too large: more than 4194304 bytes".
[[nodiscard]] std::string manifest_too_large_message();

struct CheckOptions {
  Headers headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;   // URL text
  std::optional<std::string> target;  // replaces "windows"; the only platform key then
  bool allow_downgrades = false;
};

// A found update, kept in the page's resource table until the page closes it.
struct PendingUpdate {
  Version current_version;
  Version version;
  std::optional<std::string> date;  // already written as RFC 3339
  Url download_url;
  std::string signature;
  std::optional<std::string> notes;
  nlohmann::json raw_json;
  Headers headers;  // the check's own headers (without the Accept it added)
  std::optional<std::string> proxy;
  WindowsSettings windows;
  std::vector<std::string> args;
  Platform platform = Platform::kWindows;  // of the running program: how the package installs
};

// Runs the check (blocking; worker thread). nullopt: no update. Errors: the texts of the
// check ("Updater does not have any endpoints set.", "Could not fetch a valid release
// JSON from the remote", the client's, manifest and platform messages, the size cap's,
// "Failed to format date", "invalid HTTP header name", "failed to parse header value",
// "invalid target `..`: a target of dots only would change the update URL's path"). The
// target and every other value go into the endpoint's URL encoded (endpoint_template.h).
[[nodiscard]] Result<std::optional<PendingUpdate>> check_for_update(const UpdaterSettings& settings,
                                                                     const UpdaterContext& context,
                                                                     const CheckOptions& options,
                                                                     HttpClient& http);

// The `UpdateInfo` record for the page ("available" is added by the page side).
[[nodiscard]] nlohmann::json update_info_json(const PendingUpdate& update, std::uint32_t rid);

// The platform keys tried without a `target`: "<target>-<arch>-<kind>" (when the kind is
// known), then "<target>-<arch>".
[[nodiscard]] std::vector<std::string> candidate_platform_keys(const UpdaterContext& context);

// True when `offered` counts as an update of `current`.
[[nodiscard]] bool is_update(const Version& current, const Version& offered, bool allow_downgrades);

// A request with the transport settings of the configuration applied.
[[nodiscard]] HttpRequest make_http_request(const UpdaterSettings& settings, const UpdaterContext& context,
                                            std::string url, Headers headers,
                                            std::optional<std::chrono::milliseconds> timeout,
                                            std::optional<std::string> proxy);

}  // namespace velumo::updater
