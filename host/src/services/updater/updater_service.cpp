#include "services/updater/updater_service.h"

#include <exception>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/resource_table.h"
#include "services/updater/download.h"
#include "services/updater/install.h"

namespace velumo::updater {
namespace {

// Runs `work` on a worker; an escaping exception becomes the call's error.
void spawn_answering(Executor& executor, bridge::Responder responder, std::function<void()> work) {
  executor.spawn([responder = std::move(responder), work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& e) {
      responder.reject(e.what());
    } catch (...) {
      responder.reject("unexpected failure in the update service");
    }
  });
}

struct DownloadArgs {
  std::uint32_t rid = 0;
  std::uint32_t channel = 0;
  DownloadOptions options;
};

Result<DownloadArgs> read_download_args(const bridge::InvokeRequest& request, const char* rid_key) {
  DownloadArgs out;
  auto rid = bridge::required_u32(request, rid_key);
  if (!rid) return std::unexpected(rid.error());
  auto channel = bridge::required_channel(request, "onEvent");
  if (!channel) return std::unexpected(channel.error());
  auto headers = bridge::optional_header_list(request, "headers");
  if (!headers) return std::unexpected(headers.error());
  auto timeout = bridge::optional_u64(request, "timeout");
  if (!timeout) return std::unexpected(timeout.error());
  out.rid = *rid;
  out.channel = *channel;
  out.options.headers = std::move(*headers);
  if (*timeout) out.options.timeout = std::chrono::milliseconds(**timeout);
  return out;
}

// Channel messages for one download; a call without a channel sink drops them.
DownloadEventSink channel_sink(const std::shared_ptr<bridge::Channel>& channel) {
  return [channel](const nlohmann::json& event) {
    if (channel) channel->send(event);
  };
}

std::shared_ptr<bridge::Channel> open_channel(const bridge::InvokeRequest& request, std::uint32_t id) {
  if (!request.channels) return nullptr;
  return std::make_shared<bridge::Channel>(request.channels, id);
}

// A download call: its arguments and the pending update its "rid" names.
struct PendingDownload {
  DownloadArgs args;
  std::shared_ptr<PendingUpdate> pending;
};

Result<PendingDownload> read_pending_download(const bridge::InvokeRequest& request) {
  auto args = read_download_args(request, "rid");
  if (!args) return std::unexpected(args.error());
  if (!request.resources) return fail(bridge::ResourceTable::invalid_text(args->rid));
  auto pending = request.resources->get<PendingUpdate>(args->rid);
  if (!pending) return std::unexpected(pending.error());
  return PendingDownload{std::move(*args), std::move(*pending)};
}

// Downloads and verifies the package on the calling worker, with progress messages on the
// call's channel, which is closed (end mark) whatever the outcome.
Result<std::vector<std::uint8_t>> download_reporting(const bridge::InvokeRequest& request, const PendingDownload& call,
                                                     const UpdaterSettings& settings, const UpdaterContext& context,
                                                     HttpClient& http) {
  auto channel = open_channel(request, call.args.channel);
  auto bytes = download_and_verify(*call.pending, call.args.options, settings, context, http, channel_sink(channel));
  if (channel) channel->close();
  return bytes;
}

}  // namespace

UpdaterService::UpdaterService(UpdaterSettings settings, UpdaterContext context, std::shared_ptr<HttpClient> http,
                               process::ExitController& exit, Executor& executor, std::filesystem::path temp_root)
    : shared_(std::make_shared<Shared>(std::move(settings), std::move(context), std::move(http), exit,
                                       std::move(temp_root))),
      executor_(executor) {}

void UpdaterService::handle_check(bridge::InvokeRequest request, bridge::Responder responder) {
  CheckOptions options;
  auto headers = bridge::optional_header_list(request, "headers");
  if (!headers) return responder.reject(headers.error().message);
  auto timeout = bridge::optional_u64(request, "timeout");
  if (!timeout) return responder.reject(timeout.error().message);
  auto proxy = bridge::optional_string(request, "proxy");
  if (!proxy) return responder.reject(proxy.error().message);
  auto target = bridge::optional_string(request, "target");
  if (!target) return responder.reject(target.error().message);
  auto downgrades = bridge::optional_bool(request, "allowDowngrades");
  if (!downgrades) return responder.reject(downgrades.error().message);
  if (*headers) options.headers = std::move(**headers);
  if (*timeout) options.timeout = std::chrono::milliseconds(**timeout);
  options.proxy = std::move(*proxy);
  options.target = std::move(*target);
  options.allow_downgrades = downgrades->value_or(false);

  spawn_answering(executor_, responder, [shared = shared_, request = std::move(request), responder, options] {
    auto result = check_for_update(shared->settings, shared->context, options, *shared->http);
    if (!result) return responder.reject(result.error().message);
    if (!*result) return responder.resolve_null();
    if (!request.resources) return responder.reject("no resource table for this page");
    auto pending = std::make_shared<PendingUpdate>(std::move(**result));
    auto rid = request.resources->add(pending);
    responder.resolve(update_info_json(*pending, rid));
  });
}

void UpdaterService::handle_download(bridge::InvokeRequest request, bridge::Responder responder) {
  auto call = read_pending_download(request);
  if (!call) return responder.reject(call.error().message);
  spawn_answering(executor_, responder, [shared = shared_, request = std::move(request), responder, call = std::move(*call)] {
    auto bytes = download_reporting(request, call, shared->settings, shared->context, *shared->http);
    if (!bytes) return responder.reject(bytes.error().message);
    auto stored = std::make_shared<DownloadedBytes>(DownloadedBytes{std::move(*bytes)});
    responder.resolve(request.resources->add(stored));
  });
}

void UpdaterService::handle_install_downloaded(bridge::InvokeRequest request, bridge::Responder responder) {
  auto update_rid = bridge::required_u32(request, "updateRid");
  if (!update_rid) return responder.reject(update_rid.error().message);
  auto bytes_rid = bridge::required_u32(request, "bytesRid");
  if (!bytes_rid) return responder.reject(bytes_rid.error().message);
  if (!request.resources) return responder.reject(bridge::ResourceTable::invalid_text(*update_rid));
  auto pending = request.resources->get<PendingUpdate>(*update_rid);
  if (!pending) return responder.reject(pending.error().message);
  auto bytes = request.resources->get<DownloadedBytes>(*bytes_rid);
  if (!bytes) return responder.reject(bytes.error().message);

  spawn_answering(executor_, responder, [shared = shared_, responder, pending = *pending, bytes = *bytes] {
    auto installed = install_package(bytes->bytes, *pending, shared->context.product_name, shared->temp_root,
                                     shared->exit);
    if (!installed) return responder.reject(installed.error().message);
    responder.resolve_null();
  });
}

void UpdaterService::handle_install(bridge::InvokeRequest request, bridge::Responder responder) {
  auto call = read_pending_download(request);
  if (!call) return responder.reject(call.error().message);
  spawn_answering(executor_, responder, [shared = shared_, request = std::move(request), responder, call = std::move(*call)] {
    auto bytes = download_reporting(request, call, shared->settings, shared->context, *shared->http);
    if (!bytes) return responder.reject(bytes.error().message);
    auto installed =
        install_package(*bytes, *call.pending, shared->context.product_name, shared->temp_root, shared->exit);
    if (!installed) return responder.reject(installed.error().message);
    responder.resolve_null();
  });
}

std::vector<std::pair<std::string, bridge::Handler>> UpdaterService::handlers() {
  return {
      {"checkForUpdate", [this](bridge::InvokeRequest r, bridge::Responder a) { handle_check(std::move(r), std::move(a)); }},
      {"downloadUpdate", [this](bridge::InvokeRequest r, bridge::Responder a) { handle_download(std::move(r), std::move(a)); }},
      {"installDownloadedUpdate",
       [this](bridge::InvokeRequest r, bridge::Responder a) { handle_install_downloaded(std::move(r), std::move(a)); }},
      {"installUpdate", [this](bridge::InvokeRequest r, bridge::Responder a) { handle_install(std::move(r), std::move(a)); }},
  };
}

}  // namespace velumo::updater
