#include "services/host/host_operations.h"

#include "bridge/args.h"
#include "bridge/operation_table.h"
#include "bridge/resource_table.h"

namespace velumo::host {
namespace {

using namespace bridge;

using nlohmann::json;

// The token store: the Secret Service answers over D-Bus, so its work runs on a worker.
struct TokenStoreState {
  static constexpr const char* kService = "token store";
  Executor& executor;
  std::shared_ptr<platform::SecretStore> store;
};

Answer remember_token(TokenStoreState& state, InvokeRequest& call) {
  VELUMO_TRY(token, required_string(call, "token"));
  VELUMO_TRY_VOID(state.store->remember(token));
  return json(nullptr);
}

Answer recall_token(TokenStoreState& state, InvokeRequest&) {
  VELUMO_TRY(token, state.store->recall());
  return token ? json(*token) : json(nullptr);
}

Answer forget_token(TokenStoreState& state, InvokeRequest&) {
  VELUMO_TRY_VOID(state.store->forget());
  return json(nullptr);
}

// The remembered session token is Velumo's own: no other page may read or replace it.
constexpr Operation<TokenStoreState> kTokenStore[] = {
    {"rememberToken", Access::AppPageOnly, on_worker<TokenStoreState, remember_token>},
    {"recallToken", Access::AppPageOnly, on_worker<TokenStoreState, recall_token>},
    {"forgetToken", Access::AppPageOnly, on_worker<TokenStoreState, forget_token>},
};

// closeResource and the application's facts: answered on the calling thread.
Answer close_resource(AppInfo&, InvokeRequest& call) {
  VELUMO_TRY(rid, required_u32(call, "rid"));
  if (!call.resources) return fail(ResourceTable::invalid_text(rid));
  VELUMO_TRY_VOID(call.resources->take(rid));
  return json(nullptr);
}

Answer name(AppInfo& info, InvokeRequest&) { return json(info.name); }
Answer version(AppInfo& info, InvokeRequest&) { return json(info.version); }
Answer identifier(AppInfo& info, InvokeRequest&) { return json(info.identifier); }
Answer shell_version(AppInfo& info, InvokeRequest&) { return json(info.shell_version); }
Answer installer_kind(AppInfo& info, InvokeRequest&) {
  return info.installer_kind ? json(*info.installer_kind) : json(nullptr);
}
// One window: the program refuses every new window (the navigation policy), so a page that
// asks is told so rather than trying to open one.
Answer supports_multiple_windows(AppInfo&, InvokeRequest&) { return json(false); }

constexpr Operation<AppInfo> kShell[] = {
    {"closeResource", Access::App, here<AppInfo, close_resource>},
    {"getName", Access::App, here<AppInfo, name>},
    {"getVersion", Access::App, here<AppInfo, version>},
    {"getIdentifier", Access::App, here<AppInfo, identifier>},
    {"getShellVersion", Access::App, here<AppInfo, shell_version>},
    {"getInstallerKind", Access::App, here<AppInfo, installer_kind>},
    {"supportsMultipleWindows", Access::App, here<AppInfo, supports_multiple_windows>},
};

}  // namespace

OperationRows token_store_operations(Executor& executor, std::shared_ptr<platform::SecretStore> store) {
  return handlers_of(std::make_shared<TokenStoreState>(TokenStoreState{executor, std::move(store)}), kTokenStore);
}

OperationRows app_info_operations(const AppInfo& info) {
  return handlers_of(std::make_shared<AppInfo>(info), kShell);
}

}  // namespace velumo::host
