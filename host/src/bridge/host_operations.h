#pragma once
// Operations the host answers itself: the protected token store, closeResource and
// application information.
#include <memory>
#include <optional>
#include <string>

#include "bridge/registry.h"
#include "core/executor.h"
#include "platform/secret_store.h"

namespace velumo::bridge {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
  std::string shell_version;
  // The installer kind the packaging step stamped ("deb"); none for a program built
  // otherwise, which getInstallerKind answers with null.
  std::optional<std::string> installer_kind;
};

void register_token_store(OperationRegistry& registry, Executor& executor, std::shared_ptr<platform::SecretStore> store);
void register_shell_operations(OperationRegistry& registry, const AppInfo& info);

}  // namespace velumo::bridge
