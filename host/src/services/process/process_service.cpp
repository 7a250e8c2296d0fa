#include "services/process/process_service.h"

#include "bridge/args.h"

namespace velumo::process {

void ProcessService::handle_restart(bridge::InvokeRequest, bridge::Responder responder) {
  exit_.request_restart();
  responder.resolve_null();
}

void ProcessService::handle_exit(bridge::InvokeRequest request, bridge::Responder responder) {
  auto code = bridge::required_i32(request, "code");
  if (!code) return responder.reject(code.error().message);
  exit_.request_exit(*code);
  responder.resolve_null();
}

std::vector<std::pair<std::string, bridge::Handler>> ProcessService::handlers() {
  return {
      {"restartApp", [this](bridge::InvokeRequest r, bridge::Responder a) { handle_restart(std::move(r), std::move(a)); }},
      {"exitApp", [this](bridge::InvokeRequest r, bridge::Responder a) { handle_exit(std::move(r), std::move(a)); }},
  };
}

}  // namespace velumo::process
