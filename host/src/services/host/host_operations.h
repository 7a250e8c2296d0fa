#pragma once
// Operations the host answers itself: the protected token store, closeResource and
// application information.
#include <memory>
#include <optional>
#include <string>

#include "bridge/registry.h"
#include "core/executor.h"
#include "ports/secret_store.h"

namespace velumo::host {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
  std::string shell_version;
  // The installer kind the packaging step stamped ("deb"); none for a program built
  // otherwise, which getInstallerKind answers with null.
  std::optional<std::string> installer_kind;
};

// rememberToken, recallToken, forgetToken: Velumo's own page only; they run on `executor`
// (the Secret Service answers over D-Bus).
[[nodiscard]] bridge::OperationRows token_store_operations(Executor& executor,
                                                           std::shared_ptr<platform::SecretStore> store);
// closeResource and the application's facts (getName, getVersion, …): any page of the
// application's origin; answered on the calling thread.
[[nodiscard]] bridge::OperationRows app_info_operations(const AppInfo& info);

}  // namespace velumo::host
