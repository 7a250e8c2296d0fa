#include "services/updater/check.h"

#include "services/updater/download.h"
#include "services/updater/endpoint_template.h"

namespace velumo::updater {

std::string manifest_too_large_message() {
  return "update manifest too large: more than " + std::to_string(kManifestSizeCap) + " bytes";
}

std::vector<std::string> candidate_platform_keys(const UpdaterContext& context) {
  std::string base = context.target + "-" + context.arch;
  std::vector<std::string> keys;
  if (context.installer_kind) keys.push_back(base + "-" + std::string(installer_kind_name(*context.installer_kind)));
  keys.push_back(base);
  return keys;
}

bool is_update(const Version& current, const Version& offered, bool allow_downgrades) {
  if (allow_downgrades) return versions_differ(current, offered);
  return compare_versions(offered, current) > 0;
}

HttpRequest make_http_request(const UpdaterSettings& settings, const UpdaterContext& context, std::string url,
                              Headers headers, std::optional<std::chrono::milliseconds> timeout,
                              std::optional<std::string> proxy) {
  HttpRequest request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.user_agent = context.user_agent;
  request.timeout = timeout;
  request.proxy = std::move(proxy);
  request.allow_insecure_transport = settings.dangerous_insecure_transport_protocol;
  request.accept_invalid_certs = settings.dangerous_accept_invalid_certs;
  request.accept_invalid_hostnames = settings.dangerous_accept_invalid_hostnames;
  return request;
}

namespace {

// The proxy a check goes through, as a normalised URL text; none when not given.
Result<std::optional<std::string>> proxy_of(const CheckOptions& options) {
  if (!options.proxy) return std::optional<std::string>();
  VELUMO_TRY(url, parse_url(*options.proxy));
  return std::optional<std::string>(url.to_string());
}

// What one endpoint answered: its status (none when no response came), the body when the
// status asked for it, and how the transfer ended.
struct EndpointReply {
  std::optional<int> status;
  std::string body;
  Result<void> sent;
};

// Fetches one endpoint's manifest, reading the body only for a 2xx other than 204. Fails
// only when the body is over kManifestSizeCap.
Result<EndpointReply> fetch_endpoint(HttpClient& http, HttpRequest request) {
  EndpointReply reply;
  bool too_large = false;
  reply.sent = http.get(
      std::move(request),
      [&](const HttpResponseHead& head) {
        reply.status = head.status;
        const bool wanted = head.status >= 200 && head.status <= 299 && head.status != 204;
        // An announced length over the cap: not one byte of the body is read.
        if (auto length = content_length_of(head); wanted && length && *length > kManifestSizeCap) too_large = true;
        return wanted && !too_large;
      },
      [&](std::span<const std::uint8_t> chunk) {
        if (chunk.size() > kManifestSizeCap - reply.body.size()) {
          too_large = true;
          return false;
        }
        reply.body.append(chunk.begin(), chunk.end());
        return true;
      });
  if (too_large) return fail(manifest_too_large_message());
  return reply;
}

// Asks the endpoints in order until one gives a valid manifest. nullopt: an endpoint said
// there is no update (204). An endpoint without a response, with a status outside 2xx or
// with an unreadable manifest is passed over; the last such failure is the error when no
// endpoint gives a manifest.
Result<std::optional<UpdateManifest>> find_manifest(const UpdaterSettings& settings, const UpdaterContext& context,
                                                    const UpdaterContext& effective, const CheckOptions& options,
                                                    const std::optional<std::string>& proxy, HttpClient& http) {
  Headers headers = options.headers;
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", "application/json");
  TemplateValues values{context.current_version.to_string(), effective.target, effective.arch,
                        context.installer_kind ? std::string(installer_kind_name(*context.installer_kind))
                                               : std::string("unknown")};

  std::optional<Error> last_failure;
  for (const auto& endpoint : settings.endpoints) {
    VELUMO_TRY(url, parse_url(fill_endpoint_template(endpoint.to_string(), values)));
    VELUMO_TRY(reply, fetch_endpoint(http, make_http_request(settings, context, url.to_string(), headers,
                                                             options.timeout, proxy)));
    if (!reply.status) {
      last_failure = reply.sent ? Error{"no response from the update endpoint"} : reply.sent.error();
      continue;
    }
    if (*reply.status < 200 || *reply.status > 299) continue;
    if (*reply.status == 204) return std::optional<UpdateManifest>();
    // By hand: the status decides first (a 204 after a broken body is still "no update").
    if (!reply.sent) return std::unexpected(reply.sent.error());

    VELUMO_TRY(document, parse_json_body(reply.body));
    auto read = read_manifest(document);
    if (read) return std::optional<UpdateManifest>(std::move(*read));
    last_failure = read.error();
  }
  if (last_failure) return std::unexpected(*last_failure);
  return fail("Could not fetch a valid release JSON from the remote");
}

// The update a manifest offers, with what installing it needs later.
Result<PendingUpdate> pending_update(const UpdaterSettings& settings, const UpdaterContext& context,
                                     const CheckOptions& options, const std::optional<std::string>& proxy,
                                     const UpdateManifest& manifest, const PlatformEntry& package) {
  PendingUpdate pending;
  if (manifest.pub_date) {
    VELUMO_TRY(date, format_rfc3339(*manifest.pub_date));
    pending.date = std::move(date);
  }
  pending.current_version = context.current_version;
  pending.version = manifest.version;
  pending.download_url = package.url;
  pending.signature = package.signature;
  pending.notes = manifest.notes;
  pending.raw_json = manifest.raw;
  pending.headers = options.headers;
  pending.proxy = proxy;
  pending.windows = settings.windows;
  pending.args = context.args;
  pending.platform = context.platform;
  return pending;
}

}  // namespace

Result<std::optional<PendingUpdate>> check_for_update(const UpdaterSettings& settings, const UpdaterContext& context,
                                                      const CheckOptions& options, HttpClient& http) {
  if (settings.endpoints.empty()) return fail("Updater does not have any endpoints set.");
  VELUMO_TRY_VOID(validate_headers(options.headers));
  VELUMO_TRY(proxy, proxy_of(options));
  UpdaterContext effective = context;
  if (options.target) {
    // Encoded or not, "." and ".." are path steps to the URL parser.
    if (*options.target == "." || *options.target == "..")
      return fail("invalid target `" + *options.target + "`: a target of dots only would change the update URL's path");
    effective.target = *options.target;
  }

  VELUMO_TRY(manifest, find_manifest(settings, context, effective, options, proxy, http));
  if (!manifest) return std::optional<PendingUpdate>();  // the endpoint said: no update
  const bool update = is_update(context.current_version, manifest->version, options.allow_downgrades);
  // The package is chosen (and its absence reported) even when the version is no update.
  VELUMO_TRY(package, choose_package(*manifest, options.target, candidate_platform_keys(effective)));
  if (!update) return std::optional<PendingUpdate>();
  VELUMO_TRY(pending, pending_update(settings, context, options, proxy, *manifest, package));
  return std::optional<PendingUpdate>(std::move(pending));
}

nlohmann::json update_info_json(const PendingUpdate& update, std::uint32_t rid) {
  nlohmann::json info = nlohmann::json::object();
  info["rid"] = rid;
  info["currentVersion"] = update.current_version.to_string();
  info["version"] = update.version.to_string();
  info["date"] = update.date ? nlohmann::json(*update.date) : nlohmann::json(nullptr);
  info["body"] = update.notes ? nlohmann::json(*update.notes) : nlohmann::json(nullptr);
  info["rawJson"] = update.raw_json;
  return info;
}

}  // namespace velumo::updater
