#pragma once
// Operations registered by the services at start-up, before the dispatcher exists. Each
// carries who may call it; the gate's permission list is built from these rows
// (bridge/permissions.h), so an operation is declared once: in its service's table.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bridge/invoke.h"

namespace velumo::bridge {

// Who may call an operation.
enum class Access {
  // Any page of the application's origin in the window "main": granted through the
  // permission list, which a build could narrow (deny entries) or widen (remote grants).
  App,
  // Velumo's own page in its window only, never through the list: the token store, the
  // clipboard and desktop notices.
  AppPageOnly,
};

struct RegisteredOperation {
  Handler handler;
  Access access = Access::App;
};

// One service's rows, as its handlers() hands them over: name → handler and access.
using OperationRows = std::vector<std::pair<std::string, RegisteredOperation>>;
using OperationRegistry = std::map<std::string, RegisteredOperation, std::less<>>;

}  // namespace velumo::bridge
