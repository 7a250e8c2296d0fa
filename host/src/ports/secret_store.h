#pragma once
// Port: the per-user secret storage holding the one remembered session token.
// Calls block (D-Bus round trips); run them on a worker thread.
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"

namespace velumo::platform {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Replaces any token kept before. Errors carry the store's own text.
  [[nodiscard]] virtual Result<void> remember(const std::string& token) = 0;
  // The kept token, or nullopt when none is kept.
  [[nodiscard]] virtual Result<std::optional<std::string>> recall() = 0;
  // Succeeds also when none is kept.
  [[nodiscard]] virtual Result<void> forget() = 0;
};

}  // namespace velumo::platform
