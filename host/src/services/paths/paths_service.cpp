/*
 * Binds the names of the path operations to handlers and to the state they run with. The rows of
 * kOperations send the purely textual calls through the pure adapter on the main thread, and the
 * two resolve calls to a worker, where they use the folder environment. One State, held by
 * shared_ptr, goes to the handlers, so it can outlive the service object.
 */
#include "services/paths/paths_service.h"

#include "bridge/operation_table.h"
#include "services/paths/path_calls.h"

namespace velumo::paths {
namespace {

using bridge::Answer;
using bridge::InvokeRequest;
using State = PathsService::State;

// The pure calls take only the request; these adapt them to the table's shape.
template <Answer (*Call)(const InvokeRequest&)>
Answer pure(State&, InvokeRequest& call) {
  return Call(call);
}

Answer resolve_directory(State& state, InvokeRequest& call) { return resolve_directory_call(call, state.environment); }
Answer resolve_path(State& state, InvokeRequest& call) { return resolve_path_call(call, state.environment); }

using bridge::Access;
// A call that reads the disk belongs under on_worker; under here it would hold up the main thread.
constexpr bridge::Operation<State> kOperations[] = {
    {"joinPath", Access::App, bridge::here<State, pure<join_path_call>>},
    {"normalizePath", Access::App, bridge::here<State, pure<normalize_path_call>>},
    {"basename", Access::App, bridge::here<State, pure<basename_call>>},
    {"dirname", Access::App, bridge::here<State, pure<dirname_call>>},
    {"extname", Access::App, bridge::here<State, pure<extname_call>>},
    {"isAbsolute", Access::App, bridge::here<State, pure<is_absolute_call>>},
    {"resolveDirectory", Access::App, bridge::on_worker<State, resolve_directory>},
    {"resolvePath", Access::App, bridge::on_worker<State, resolve_path>},
};

}  // namespace

PathsService::PathsService(platform::FolderEnvironment environment, Executor& executor)
    : state_(std::make_shared<State>(State{std::move(environment), executor})) {}

bridge::OperationRows PathsService::handlers() {
  return bridge::handlers_of(state_, kOperations);
}

}  // namespace velumo::paths
