/*
 * Fills the registry with handlers, where a later registration under the same name replaces the
 * earlier one. Token handlers share ownership of the store and make each store call in an executor
 * task, while closeResource and the constants answer before they return. The executor is captured
 * by reference, so it must outlive these handlers.
 */
#include "bridge/host_operations.h"

#include "bridge/args.h"
#include "bridge/resource_table.h"

namespace velumo::bridge {

void register_token_store(OperationRegistry& registry, Executor& executor, std::shared_ptr<platform::SecretStore> store) {
  registry.insert_or_assign("rememberToken", [&executor, store](InvokeRequest call, Responder reply) {
    auto token = required_string(call, "token");
    // A failed argument check answers at once, and no store task is queued.
    if (!token) return reply.reject(token.error().message);
    executor.spawn([store, token = std::move(*token), reply] {
      auto done = store->remember(token);
      done ? reply.resolve_null() : reply.reject(done.error().message);
    });
  });
  registry.insert_or_assign("recallToken", [&executor, store](InvokeRequest, Responder reply) {
    executor.spawn([store, reply] {
      auto token = store->recall();
      // A failed read rejects, but an empty optional resolves null, so the page can tell "nothing
      // stored" from an error.
      if (!token) return reply.reject(token.error().message);
      *token ? reply.resolve(**token) : reply.resolve_null();
    });
  });
  registry.insert_or_assign("forgetToken", [&executor, store](InvokeRequest, Responder reply) {
    executor.spawn([store, reply] {
      auto done = store->forget();
      done ? reply.resolve_null() : reply.reject(done.error().message);
    });
  });
}

void register_shell_operations(OperationRegistry& registry, const AppInfo& info) {
  registry.insert_or_assign("closeResource", [](InvokeRequest call, Responder reply) {
    auto rid = required_u32(call, "rid");
    if (!rid) return reply.reject(rid.error().message);
    // Closing the same rid twice rejects the second time, because take has already removed the
    // entry.
    auto taken = call.resources->take(*rid);
    taken ? reply.resolve_null() : reply.reject(taken.error().message);
  });
  auto constant = [&registry](const char* name, nlohmann::json value) {
    // The value is captured at registration, so later changes to the AppInfo are not seen.
    registry.insert_or_assign(name, [value = std::move(value)](InvokeRequest, Responder reply) { reply.resolve(value); });
  };
  constant("getName", info.name);
  constant("getVersion", info.version);
  constant("getIdentifier", info.identifier);
  constant("getShellVersion", info.shell_version);
  constant("getInstallerKind", info.installer_kind ? nlohmann::json(*info.installer_kind) : nlohmann::json(nullptr));
  constant("supportsMultipleWindows", true);
}

}  // namespace velumo::bridge
