/*
 * Hands restart and exit requests to the ExitController that State refers to. If the event loop
 * cannot take the request, the controller goes on to end the process within the call, so the null
 * answer may not reach the page.
 */
#include "services/process/process_service.h"

#include "bridge/args.h"
#include "bridge/operation_table.h"

namespace velumo::process {
namespace {

using bridge::Answer;
using State = ProcessService::State;

Answer restart_app(State& state, bridge::InvokeRequest&) {
  state.exit.request_restart();
  return nullptr;
}

Answer exit_app(State& state, bridge::InvokeRequest& call) {
  // A missing or unfit code fails here, before the controller is asked.
  VELUMO_TRY(code, bridge::required_i32(call, "code"));
  state.exit.request_exit(code);
  return nullptr;
}

using bridge::Access;
constexpr bridge::Operation<State> kOperations[] = {
    {"restartApp", Access::App, bridge::here<State, restart_app>},
    {"exitApp", Access::App, bridge::here<State, exit_app>},
};

}  // namespace

ProcessService::ProcessService(ExitController& exit) : state_(std::make_shared<State>(State{exit})) {}

bridge::OperationRows ProcessService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::process
