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
Result<std::unique_ptr<DownloadedPackage>> download_reporting(const bridge::InvokeRequest& request,
                                                              const PendingDownload& call,
                                                              const UpdaterSettings& settings,
                                                              const UpdaterContext& context, HttpClient& http,
                                                              const std::filesystem::path& temp_root) {
  auto channel = open_channel(request, call.args.channel);
  auto package = download_and_verify(*call.pending, call.args.options, settings, context, http, channel_sink(channel),
                                     temp_root);
  if (channel) channel->close();
  return package;
}

// The joining key of a check: every option that changes what is asked or decided.
std::string check_key(const CheckOptions& options) {
  nlohmann::json key = nlohmann::json::array();
  key.push_back(options.headers);
  key.push_back(options.timeout ? nlohmann::json(options.timeout->count()) : nlohmann::json(nullptr));
  key.push_back(options.proxy ? nlohmann::json(*options.proxy) : nlohmann::json(nullptr));
  key.push_back(options.target ? nlohmann::json(*options.target) : nlohmann::json(nullptr));
  key.push_back(options.allow_downgrades);
  return key.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One caller's answer to a finished check: a found update gets a handle of its own.
void answer_check(const Result<std::optional<PendingUpdate>>& result,
                  const std::shared_ptr<bridge::ResourceTable>& resources, const bridge::Responder& responder) {
  if (!result) return responder.reject(result.error().message);
  if (!*result) return responder.resolve_null();
  if (!resources) return responder.reject("no resource table for this page");
  auto pending = std::make_shared<PendingUpdate>(**result);
  auto rid = resources->add(pending);
  responder.resolve(update_info_json(*pending, rid));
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

  // Same options, same requests: such a call joins the pending one.
  const std::string key = check_key(options);
  {
    std::lock_guard guard(shared_->checks_lock);
    auto [entry, fresh] = shared_->checks.try_emplace(key);
    entry->second.push_back({request.resources, responder});
    if (!fresh) return;
  }
  executor_.spawn([shared = shared_, key, options] {
    Result<std::optional<PendingUpdate>> result = fail("unexpected failure in the update service");
    try {
      result = check_for_update(shared->settings, shared->context, options, *shared->http);
    } catch (const std::exception& e) {
      result = fail(e.what());
    } catch (...) {
    }
    std::vector<Shared::CheckCaller> callers;
    {
      std::lock_guard guard(shared->checks_lock);
      auto entry = shared->checks.find(key);
      if (entry != shared->checks.end()) {
        callers = std::move(entry->second);
        shared->checks.erase(entry);
      }
    }
    for (const auto& caller : callers) answer_check(result, caller.resources, caller.responder);
  });
}

void UpdaterService::handle_download(bridge::InvokeRequest request, bridge::Responder responder) {
  auto call = read_pending_download(request);
  if (!call) return responder.reject(call.error().message);
  spawn_answering(executor_, responder, [shared = shared_, request = std::move(request), responder, call = std::move(*call)] {
    auto package =
        download_reporting(request, call, shared->settings, shared->context, *shared->http, shared->temp_root);
    if (!package) return responder.reject(package.error().message);
    responder.resolve(request.resources->add(std::shared_ptr<DownloadedPackage>(std::move(*package))));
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
  auto package = request.resources->get<DownloadedPackage>(*bytes_rid);
  if (!package) return responder.reject(package.error().message);

  spawn_answering(executor_, responder, [shared = shared_, responder, pending = *pending, package = *package]() mutable {
    const auto file = package->file();
    // The handle keeps the file until the exit clean-up empties the page's table.
    auto installed = install_package(file, *pending, shared->context.product_name, shared->temp_root, shared->exit,
                                     [&package] { package.reset(); });
    if (!installed) return responder.reject(installed.error().message);
    responder.resolve_null();
  });
}

void UpdaterService::handle_install(bridge::InvokeRequest request, bridge::Responder responder) {
  auto call = read_pending_download(request);
  if (!call) return responder.reject(call.error().message);
  spawn_answering(executor_, responder, [shared = shared_, request = std::move(request), responder, call = std::move(*call)] {
    auto package =
        download_reporting(request, call, shared->settings, shared->context, *shared->http, shared->temp_root);
    if (!package) return responder.reject(package.error().message);
    const auto file = (*package)->file();
    // The download's folder goes once the installer is in a folder of its own.
    auto installed = install_package(file, *call.pending, shared->context.product_name, shared->temp_root,
                                     shared->exit, [&package] { package->reset(); });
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
