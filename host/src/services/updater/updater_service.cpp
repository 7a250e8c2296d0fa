/*
 * Serves the page's update operations: checking, downloading, installing a kept download, and
 * downloading plus installing in one call. Arguments and handles are read before any work goes to
 * the executor, so a bad call is rejected without starting a task. A check that finds an update
 * puts it in the page's resource table; its handle selects what to download, and the handle of the
 * downloaded package joins it to select what to install. Tasks share one State through a
 * shared_ptr, and its map of running checks is touched only under checks_lock.
 */
#include "services/updater/updater_service.h"

#include <optional>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/operation_table.h"
#include "bridge/resource_table.h"
#include "services/updater/download.h"
#include "services/updater/install.h"

namespace velumo::updater {
namespace {

struct DownloadArgs {
  std::uint32_t rid = 0;
  std::uint32_t channel = 0;
  DownloadOptions options;
};

// The first failing argument ends the read, in the order handle, channel, headers, timeout. The
// channel is mandatory even if the caller ignores progress.
Result<DownloadArgs> read_download_args(const bridge::InvokeRequest& request, const char* rid_key) {
  DownloadArgs out;
  VELUMO_TRY(rid, bridge::required_u32(request, rid_key));
  VELUMO_TRY(channel, bridge::required_channel(request, "onEvent"));
  VELUMO_TRY(headers, bridge::optional_header_list(request, "headers"));
  VELUMO_TRY(timeout, bridge::optional_u64(request, "timeout"));
  out.rid = rid;
  out.channel = channel;
  out.options.headers = std::move(headers);
  // The argument counts milliseconds, so 30000 means 30 seconds. When it is absent,
  // DownloadOptions keeps its own default.
  if (timeout) out.options.timeout = std::chrono::milliseconds(*timeout);
  return out;
}

// Channel messages for one download; a call without a channel sink drops them.
DownloadEventSink channel_sink(const std::shared_ptr<bridge::Channel>& channel) {
  // The lambda holds its own shared_ptr, so the channel lives as long as the sink does.
  return [channel](const nlohmann::json& event) {
    if (channel) channel->send(event);
  };
}

std::shared_ptr<bridge::Channel> open_channel(const bridge::InvokeRequest& request, std::uint32_t id) {
  // A null result is a normal case: channel_sink() and download_reporting() both test for it.
  if (!request.channels) return nullptr;
  return std::make_shared<bridge::Channel>(request.channels, id);
}

// A download call: its arguments and the pending update its "rid" names.
struct PendingDownload {
  DownloadArgs args;
  std::shared_ptr<PendingUpdate> pending;
};

Result<PendingDownload> read_pending_download(const bridge::InvokeRequest& request) {
  VELUMO_TRY(args, read_download_args(request, "rid"));
  // Without a resource table no handle can be valid, so the call fails as for a bad handle.
  // Callers rely on this check when they use call.resources later.
  if (!request.resources) return fail(bridge::ResourceTable::invalid_text(args.rid));
  VELUMO_TRY(pending, request.resources->get<PendingUpdate>(args.rid));
  // Sharing ownership of the pending update keeps it alive for the download even if its handle is
  // removed from the table meanwhile.
  return PendingDownload{std::move(args), std::move(pending)};
}

// Downloads and verifies the package on the calling worker, with progress messages on the
// call's channel, which is closed (end mark) whatever the outcome.
Result<std::unique_ptr<DownloadedPackage>> download_reporting(const bridge::InvokeRequest& request,
                                                              const PendingDownload& call,
                                                              const UpdaterSettings& settings,
                                                              const UpdaterContext& context, HttpClient& http,
                                                              platform::FileSystem& files,
                                                              const std::filesystem::path& temp_root) {
  auto channel = open_channel(request, call.args.channel);
  auto package = download_and_verify(*call.pending, call.args.options, settings, context, http, channel_sink(channel),
                                     files, temp_root);
  if (channel) channel->close();
  return package;
}

// The joining key of a check: every option that changes what is asked or decided.
std::string check_key(const CheckOptions& options) {
  // Fixed positions in a JSON array keep the options apart: an absent proxy is null while an empty
  // one is "", and a call giving only the target "linux" has a key ending in
  // null,null,"linux",false. A new option that affects the check must be added here, or calls that
  // differ in it would share one answer.
  nlohmann::json key = nlohmann::json::array();
  key.push_back(options.headers);
  key.push_back(options.timeout ? nlohmann::json(options.timeout->count()) : nlohmann::json(nullptr));
  key.push_back(options.proxy ? nlohmann::json(*options.proxy) : nlohmann::json(nullptr));
  key.push_back(options.target ? nlohmann::json(*options.target) : nlohmann::json(nullptr));
  key.push_back(options.allow_downgrades);
  // The replace handler substitutes invalid UTF-8, where the default strict one would throw on
  // such text in a header, proxy or target.
  return key.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One caller's answer to a finished check: a found update gets a handle of its own.
void answer_check(const Result<std::optional<PendingUpdate>>& result,
                  const std::shared_ptr<bridge::ResourceTable>& resources, const bridge::Responder& responder) {
  if (!result) return responder.reject(result.error().message);
  // A successful check without an update answers null, so the page can tell it from a failure.
  if (!*result) return responder.resolve_null();
  if (!resources) return responder.reject("no resource table for this page");
  // The result is shared by all joined callers, so each gets a copy; removing one caller's handle
  // leaves the others' updates untouched.
  auto pending = std::make_shared<PendingUpdate>(**result);
  auto rid = resources->add(pending);
  responder.resolve(update_info_json(*pending, rid));
}

using bridge::Answer;
using bridge::InvokeRequest;
using bridge::Responder;
using State = UpdaterService::State;

Result<CheckOptions> read_check_options(const InvokeRequest& request) {
  CheckOptions options;
  VELUMO_TRY(headers, bridge::optional_header_list(request, "headers"));
  VELUMO_TRY(timeout, bridge::optional_u64(request, "timeout"));
  VELUMO_TRY(proxy, bridge::optional_string(request, "proxy"));
  VELUMO_TRY(target, bridge::optional_string(request, "target"));
  VELUMO_TRY(downgrades, bridge::optional_bool(request, "allowDowngrades"));
  if (headers) options.headers = std::move(*headers);
  if (timeout) options.timeout = std::chrono::milliseconds(*timeout);
  options.proxy = std::move(proxy);
  options.target = std::move(target);
  options.allow_downgrades = downgrades.value_or(false);
  return options;
}

// checkForUpdate: same options, same requests, so such a call joins the pending one.
void check_for_update_call(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  auto options = read_check_options(call);
  if (!options) return reply.reject(options.error().message);
  const std::string key = check_key(*options);
  {
    std::lock_guard guard(state->checks_lock);
    // Only the call that creates the entry sees fresh as true and starts a task; later ones just
    // append themselves. Three equal calls in a row, made before the first check ends, give one
    // check and three answers.
    auto [entry, fresh] = state->checks.try_emplace(key);
    entry->second.push_back({call.resources, reply});
    if (!fresh) return;
  }
  // The task captures the key and the options but not the call; what is needed for answering waits
  // in the caller list.
  state->executor.spawn([state, key, options = std::move(*options)] {
    const auto result = bridge::guarded<std::optional<PendingUpdate>>(
        State::kService, [&] { return check_for_update(state->settings, state->context, options, *state->http); });
    std::vector<State::CheckCaller> callers;
    {
      // Taking the callers and erasing the entry must be one locked step. A call that comes before
      // it joins this result, and one that comes after it starts a new check. Were the entry left
      // behind, later calls would append to a list that no task answers.
      std::lock_guard guard(state->checks_lock);
      auto entry = state->checks.find(key);
      if (entry != state->checks.end()) {
        callers = std::move(entry->second);
        state->checks.erase(entry);
      }
    }
    // Answers go out after the lock is released, so other check calls are not held up by them.
    for (const auto& caller : callers) answer_check(result, caller.resources, caller.responder);
  });
}

// downloadUpdate: the verified package stays as a file under a handle of its own.
void download_update(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  auto download = read_pending_download(call);
  if (!download) return reply.reject(download.error().message);
  bridge::answer_on_worker(state->executor, reply, State::kService,
                           [state, call = std::move(call), download = std::move(*download)]() -> Answer {
                             VELUMO_TRY(package, download_reporting(call, download, state->settings, state->context,
                                                                    *state->http, *state->files, state->temp_root));
                             // The table is known to exist, because read_pending_download()
                             // refused the call otherwise. The unique owner becomes a shared one,
                             // and the new handle's number is the answer.
                             return call.resources->add(std::shared_ptr<DownloadedPackage>(std::move(package)));
                           });
}

// An installDownloadedUpdate call: the pending update and the package its handles name.
struct KeptPackage {
  std::shared_ptr<PendingUpdate> pending;
  std::shared_ptr<DownloadedPackage> package;
};

Result<KeptPackage> read_kept_package(const InvokeRequest& call) {
  VELUMO_TRY(update_rid, bridge::required_u32(call, "updateRid"));
  VELUMO_TRY(bytes_rid, bridge::required_u32(call, "bytesRid"));
  if (!call.resources) return fail(bridge::ResourceTable::invalid_text(update_rid));
  // The types requested must match what checkForUpdate and downloadUpdate stored: PendingUpdate
  // for updateRid, DownloadedPackage for bytesRid.
  VELUMO_TRY(pending, call.resources->get<PendingUpdate>(update_rid));
  VELUMO_TRY(package, call.resources->get<DownloadedPackage>(bytes_rid));
  return KeptPackage{std::move(pending), std::move(package)};
}

// installDownloadedUpdate: installs what downloadUpdate kept.
void install_downloaded_update(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  auto kept = read_kept_package(call);
  if (!kept) return reply.reject(kept.error().message);
  // The lambda is mutable because the release callback below resets its captured package pointer.
  bridge::answer_on_worker(state->executor, reply, State::kService,
                           [state, pending = kept->pending, package = kept->package]() mutable -> Answer {
                             // The path is copied first, since the package pointer may be empty
                             // once the release callback has run.
                             const auto file = package->file();
                             // The handle keeps the file until the exit clean-up empties the page's table.
                             VELUMO_TRY_VOID(install_package(file, *pending, state->context.product_name,
                                                             *state->files, state->temp_root, state->exit,
                                                             [&package] { package.reset(); }));
                             return nullptr;
                           });
}

// installUpdate: downloads, verifies and installs in one call.
void install_update(const std::shared_ptr<State>& state, InvokeRequest call, Responder reply) {
  auto download = read_pending_download(call);
  if (!download) return reply.reject(download.error().message);
  bridge::answer_on_worker(state->executor, reply, State::kService,
                           [state, call = std::move(call), download = std::move(*download)]() -> Answer {
                             VELUMO_TRY(package, download_reporting(call, download, state->settings, state->context,
                                                                    *state->http, *state->files, state->temp_root));
                             // A copy, because this task is the package's sole owner: the reset
                             // below destroys the object the path came from.
                             const auto file = package->file();
                             // The download's folder goes once the installer is in a folder of its own.
                             VELUMO_TRY_VOID(install_package(file, *download.pending, state->context.product_name,
                                                             *state->files, state->temp_root, state->exit,
                                                             [&package] { package.reset(); }));
                             return nullptr;
                           });
}

using bridge::Access;
// Binds the operation names a page calls to their handlers. A new handler takes the shared state,
// the call and the responder, like those listed.
constexpr bridge::Operation<State> kOperations[] = {
    {"checkForUpdate", Access::App, check_for_update_call},
    {"downloadUpdate", Access::App, download_update},
    {"installDownloadedUpdate", Access::App, install_downloaded_update},
    {"installUpdate", Access::App, install_update},
};

}  // namespace

UpdaterService::UpdaterService(UpdaterSettings settings, UpdaterContext context, std::shared_ptr<HttpClient> http,
                               process::ExitController& exit, Executor& executor,
                               std::shared_ptr<platform::FileSystem> files, std::filesystem::path temp_root)
    : state_(std::make_shared<State>(std::move(settings), std::move(context), std::move(http), exit, executor,
                                     std::move(files), std::move(temp_root))) {}

bridge::OperationRows UpdaterService::handlers() {
  // Queued tasks hold their own reference to state_, so work still running after this service is
  // destroyed keeps a live State.
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::updater
