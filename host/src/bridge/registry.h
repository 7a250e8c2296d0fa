#pragma once
// Operations registered by the services at start-up, before the dispatcher exists.
#include <map>
#include <string>

#include "bridge/invoke.h"

namespace velumo::bridge {

using OperationRegistry = std::map<std::string, Handler, std::less<>>;

}  // namespace velumo::bridge
