#include "services/process/process_service.h"

#include "services/updater/updater_args.h"

namespace velumo::process {

void ProcessService::handle_restart(bridge::InvokeRequest, bridge::Responder responder) {
  exit_.request_restart();
  responder.resolve_null();
}

void ProcessService::handle_exit(bridge::InvokeRequest request, bridge::Responder responder) {
  auto code = updater::ArgReader(request).i32("code");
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
